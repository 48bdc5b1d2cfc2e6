// A 64 x 48 render area with cleared buffers, and small helpers to look at it.
#pragma once
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <utility>

#include "mesh/Buffers.h"
#include "panel/ButtonTable.h"
#include "render/RenderFrame.h"

namespace quorvane::testing {

constexpr uint32_t Background = 0x00123456;

class RenderArea : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateRenderBuffers(464, 148));
        ResetPanelButtons();
        ClearArea();
    }
    // Frame to Background, depths to the far value of the integer modes.
    static void ClearArea() {
        FillWords(Layout.FrameBuffer, Pixels(), Background);
        FillWords(Layout.DepthBuffer, Pixels(), DepthClearInteger);
    }
    static void ClearAreaFloat() {
        FillWords(Layout.FrameBuffer, Pixels(), Background);
        FillWords(Layout.DepthBuffer, Pixels(), std::bit_cast<uint32_t>(DepthClearFloat));
    }
    static uint32_t Pixels() { return uint32_t(Layout.RenderWidth) * Layout.RenderHeight; }
    static uint32_t& Pixel(int x, int y) { return Layout.FrameBuffer[y * Layout.RenderWidth + x]; }
    static int32_t Depth(int x, int y) { return static_cast<int32_t>(Layout.DepthBuffer[y * Layout.RenderWidth + x]); }
    static float DepthFloat(int x, int y) { return std::bit_cast<float>(Layout.DepthBuffer[y * Layout.RenderWidth + x]); }
    // Every pixel that no longer holds Background.
    static std::set<std::pair<int, int>> Drawn() {
        std::set<std::pair<int, int>> drawn;
        for (int y = 0; y < Layout.RenderHeight; ++y) {
            for (int x = 0; x < Layout.RenderWidth; ++x) {
                if (Pixel(x, y) != Background) {
                    drawn.insert({x, y});
                }
            }
        }
        return drawn;
    }
    // The rows that hold at least one drawn pixel, as (first, last).
    static std::pair<int, int> DrawnRows() {
        int first = -1, last = -1;
        for (const auto& [x, y] : Drawn()) {
            first = first < 0 || y < first ? y : first;
            last = y > last ? y : last;
        }
        return {first, last};
    }
};

}  // namespace quorvane::testing
