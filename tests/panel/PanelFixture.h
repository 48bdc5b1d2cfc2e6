// Shared set-up of the panel tests: the program as start-up leaves it on a
// 464 x 148 screen (a 64 x 48 render area) without an object, and the
// headless platform's client image, so presentations and fills can be seen.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "mesh/Buffers.h"
#include "panel/ButtonTable.h"
#include "generated/PanelFont.h"
#include "render/Lines.h"
#include "app/FrameLoop.h"
#include "app/ProgramState.h"
#include "platform/Platform.h"
#include "platform/PlatformBackend.h"

namespace quorvane {

constexpr uint32_t Green = 0x0000FF00;
constexpr uint32_t White = 0x00FFFFFF;

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformOptions options;
        options.Headless = true;
        options.ScreenWidth = 464;
        options.ScreenHeight = 148;
        ASSERT_TRUE(PlatformStart(options));
        ProgramStartRecord start;
        start.ScreenWidth = 464;
        start.ScreenHeight = 148;
        start.Seed = 0;
        ASSERT_TRUE(ResetProgramState(start));  // the zoom 24, start-up done
        // The window after it: a client image of the background only, without
        // the panel start-up presents.
        ASSERT_TRUE(PlatformCreateWindow(464, 178));
    }
    void TearDown() override { PlatformStop(); }

    static uint32_t Client(int x, int y) { return PlatformState.ClientImage.Pixels[y * PlatformState.ClientImage.Width + x]; }
    static uint32_t Panel(int x, int y) { return Maps.PanelBitmap[y * PanelWidth + x]; }
};

// The pixels of text as DrawText puts it into a surface: for every glyph
// pixel, ink must be the ink colour and background must not be. Returns a
// description of the first mismatch, or "".
inline std::string CompareText(const uint32_t* pixels, int stride, int x, int y, const char* text, uint32_t ink) {
    for (int i = 0; text[i] != 0; ++i) {
        for (int k = 0; k < 16; ++k) {
            const uint8_t line = PanelGlyphLine(static_cast<uint8_t>(text[i]), k);
            for (int j = 0; j < 8; ++j) {
                const bool isInk = ((line >> j) & 1) == 0;
                const uint32_t pixel = pixels[(y + k) * stride + x + 8 * i + j];
                if (isInk != (pixel == ink)) {
                    return "character " + std::to_string(i) + " of '" + text + "' line " + std::to_string(k) +
                           " column " + std::to_string(j);
                }
            }
        }
    }
    return "";
}

// True when the line primitives are in the build (they draw the outlines).
inline bool LinesAvailable() {
    uint32_t pixel = 0;
    DrawLine(LineTarget{&pixel, 1}, 0, 0, 0, 0);
    return pixel != 0;
}

}  // namespace quorvane
