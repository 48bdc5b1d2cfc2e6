// The real window resized under the program on a private X server: the
// layout follows the window, and clicks land on the buttons at their new
// places.
#include <gtest/gtest.h>

#include "gui/GuiSupport.h"
#include "generated/PanelFont.h"

namespace {

constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Grey = 0xC8C8C8;
constexpr uint32_t Green = 0x00FF00;

// What is wrong with the layout of a width x height screen in the shot; ""
// when nothing is.
std::string LayoutFaults(const gui::Image& shot, int width, int height) {
    std::ostringstream faults;
    auto expect = [&](int x, int y, uint32_t colour, const char* what) {
        if (shot.At(x, y) != colour) {
            faults << what << " at (" << x << ", " << y << ") is " << std::hex << shot.At(x, y) << std::dec << "; ";
        }
    };
    const int renderWidth = width - 400;
    const int renderBottom = 30 + height - 100;
    expect(0, 30, Black, "render area");
    expect(renderWidth - 1, 30, Black, "render area");
    expect(renderWidth - 1, renderBottom - 1, Black, "render area");
    expect(0, renderBottom, Grey, "background");
    expect(renderWidth, 250, Grey, "background");
    expect(width - 1, height + 29, Grey, "background");
    // The "rotary" button's outline at panel (2, 2) - (85, 20), black round it.
    expect(renderWidth + 2, 2, Green, "panel");
    expect(renderWidth + 85, 20, Green, "panel");
    expect(renderWidth + 1, 2, Black, "panel");
    return faults.str();
}

// "" when text is drawn at (x, y) in the panel font, white on black.
std::string TextFault(const gui::Image& shot, int x, int y, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        for (int k = 0; k < 16; ++k) {
            const uint8_t line = quorvane::PanelGlyphLine(static_cast<uint8_t>(text[i]), k);
            for (int j = 0; j < 8; ++j) {
                const bool ink = ((line >> j) & 1) == 0;
                if (shot.At(x + 8 * static_cast<int>(i) + j, y + k) != (ink ? White : Black)) {
                    return "'" + text + "' character " + std::to_string(i) + " line " + std::to_string(k);
                }
            }
        }
    }
    return "";
}

struct ResizeWindow : ::testing::Test, gui::Session {
    void TearDown() override { End(); }

    // Grabs the screen until check finds nothing wrong (at most 10 s); the
    // faults of the last grab.
    template <typename Check>
    std::string WaitFor(Check&& check, gui::Image& shot) {
        std::string faults = "no screenshot";
        const auto end = gui::Clock::now() + std::chrono::seconds(10);
        while (gui::Clock::now() < end) {
            if (Grab(shot) && (faults = check(shot)).empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return faults;
    }
};

TEST_F(ResizeWindow, TheLayoutFollowsTheWindowAndClicksFindTheButtons) {
    if (const std::string tool = MissingTool(); !tool.empty()) {
        GTEST_SKIP() << tool << " is not installed";
    }
    ASSERT_TRUE(Start("1600x1000")) << gui::ReadFile(Dir + "/xvfb.err");
    const std::string object = Dir + "/tetra.asc";
    gui::WriteFile(object, gui::TetrahedronAsc());
    ASSERT_TRUE(Launch({"--screen", "1000x500", object}));
    const std::string id = FindWindow("^Quorvane SSE3 - tetra.asc$");
    ASSERT_FALSE(id.empty()) << Err();
    gui::Image shot;
    ASSERT_EQ(WaitFor([](const gui::Image& s) { return LayoutFaults(s, 1000, 500); }, shot), "");

    // The window manager is told the smallest size: a 400 x 100 screen.
    std::string hints;
    if (Tool({"xprop", "-id", id, "WM_NORMAL_HINTS"}, &hints) == 0) {
        EXPECT_NE(hints.find("minimum size: 400 by 130"), std::string::npos) << hints;
    }

    // 1300 x 730: a 1300 x 700 screen, the panel at (900, 0).
    ASSERT_TRUE(Xdo({"windowsize", id, "1300", "730"}));
    EXPECT_EQ(WaitFor([](const gui::Image& s) { return LayoutFaults(s, 1300, 700); }, shot), "");
    // A click on "texture" at its new place: "xor".
    ASSERT_TRUE(Xdo({"mousemove", "--sync", "910", "170", "click", "1"}));
    EXPECT_EQ(WaitFor([](const gui::Image& s) { return TextFault(s, 995, 162, "xor "); }, shot), "");

    // Smaller than the smallest layout (no window manager keeps it from
    // that): the layout of a 400 x 100 screen, cut by the window.
    ASSERT_TRUE(Xdo({"windowsize", id, "300", "100"}));
    EXPECT_EQ(WaitFor(
                  [](const gui::Image& s) {
                      return s.At(2, 42) == Green && s.At(1, 42) == Black ? "" : "no panel at 0";
                  },
                  shot),
              "");
    ASSERT_TRUE(Xdo({"windowsize", id, "1000", "530"}));
    EXPECT_EQ(WaitFor([](const gui::Image& s) { return LayoutFaults(s, 1000, 500); }, shot), "");
    // The state set before the resizes stays.
    EXPECT_EQ(TextFault(shot, 695, 162, "xor "), "");

    Keys(id, {"Escape"});
    EXPECT_EQ(gui::WaitExit(Program, 10000), 0) << Err();
}

}  // namespace
