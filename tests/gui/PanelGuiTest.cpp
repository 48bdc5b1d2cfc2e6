// The panel, the keys and the mouse of the real program in its window on a
// private X server, as a user drives them: the draw-mode name, zooming by a
// click and by the wheel, the right-button texture drag, the texture dialog
// and numbered screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "gui/GuiSupport.h"
#include "panel/PanelDraw.h"
#include "app/FrameLoop.h"

namespace {

using namespace std::chrono_literals;

// A screen of 1000 x 600 gives a 600 x 500 render area at (0, 30) and the
// control panel at (600, 0).
constexpr int ScreenWidth = 1000;
constexpr int ScreenHeight = 600;
constexpr int RenderWidth = ScreenWidth - 400;
constexpr int RenderHeight = ScreenHeight - 100;
constexpr int PanelLeft = ScreenWidth - 400;

// The centre of a button of the left column, by its row (0 = "rotary").
int ButtonX() { return PanelLeft + 40; }
int ButtonY(int row) { return 2 + 20 * row + 9; }

// Where the screen differs from the draw-mode name printed at (10, 10):
// black glyphs of the panel font on white cells, 36 of them. 0 = it shows
// exactly that name.
int NameMismatches(const gui::Image& shot, int mode) {
    constexpr int Width = 36 * 8;
    std::vector<uint32_t> ink(Width * 16, 0);
    quorvane::DrawText(0, 0, quorvane::DrawModeNames[mode], ink.data(), Width);
    int wrong = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < Width; ++x) {
            const uint32_t expected = ink[y * Width + x] != 0 ? 0x000000u : 0xFFFFFFu;
            wrong += shot.At(10 + x, 10 + y) != expected;
        }
    }
    return wrong;
}

// The pixels of the render area, row after row.
std::vector<uint32_t> RenderArea(const gui::Image& shot) {
    std::vector<uint32_t> area;
    area.reserve(RenderWidth * RenderHeight);
    for (int y = 0; y < RenderHeight; ++y) {
        for (int x = 0; x < RenderWidth; ++x) {
            area.push_back(shot.At(x, 30 + y));
        }
    }
    return area;
}

int Lit(const std::vector<uint32_t>& area) {
    return static_cast<int>(std::count_if(area.begin(), area.end(), [](uint32_t p) { return p != 0; }));
}

struct PanelGui : ::testing::Test, gui::Session {
    std::string window;

    // The program on samples/torus.3ds in a window for the test's screen.
    void SetUp() override {
        if (const std::string tool = MissingTool(); !tool.empty()) {
            GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(Start("1600x1000")) << gui::ReadFile(Dir + "/xvfb.err");
        ASSERT_TRUE(Launch({"--screen", std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight),
                            std::string(QUORVANE_SOURCE_DIR) + "/samples/torus.3ds"}));
        window = FindWindow("^Quorvane SSE3 - torus.3ds$");
        ASSERT_FALSE(window.empty()) << Err();
    }

    void TearDown() override { End(); }

    // The first screen, within 10 s, of which test holds; false if none.
    bool WaitFor(const std::function<bool(const gui::Image&)>& test, gui::Image& shot) {
        const auto end = gui::Clock::now() + 10s;
        while (gui::Clock::now() < end) {
            if (Grab(shot) && test(shot)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The render area once the named mode is shown and two screens in a row
    // show the same image (the spin stopped); empty if that does not come.
    std::vector<uint32_t> StillArea(int mode) {
        std::vector<uint32_t> last;
        gui::Image shot;
        const bool still = WaitFor(
            [&](const gui::Image& s) {
                if (NameMismatches(s, mode) != 0) return false;
                std::vector<uint32_t> area = RenderArea(s);
                const bool same = area == last;
                last = std::move(area);
                return same;
            },
            shot);
        return still ? last : std::vector<uint32_t>{};
    }

    // Stops the spin, presses the keys given, then Space until the draw mode
    // is mode (it starts at 9): once its name shows, every key has been taken.
    void StopInMode(int mode, const std::vector<std::string>& first = {}) {
        std::vector<std::string> keys = {"F11"};
        keys.insert(keys.end(), first.begin(), first.end());
        keys.insert(keys.end(), static_cast<size_t>((mode - 9 + 15) % 15), "space");
        ASSERT_TRUE(Keys(window, keys));
    }
};

TEST_F(PanelGui, SpacePrintsTheNextModeName) {
    gui::Image shot;
    ASSERT_TRUE(WaitFor([](const gui::Image& s) { return NameMismatches(s, 9) == 0; }, shot))
        << NameMismatches(shot, 9) << " pixels differ from \"Gouraud Shaded Line\"";
    ASSERT_TRUE(Keys(window, {"space"}));
    EXPECT_TRUE(WaitFor([](const gui::Image& s) { return NameMismatches(s, 10) == 0; }, shot))
        << NameMismatches(shot, 10) << " pixels differ from \"Flat Shading with Float zBuffer\"";
    // The strip above the render area is blackened by the change of mode.
    EXPECT_EQ(shot.At(RenderWidth - 1, 5), 0u);
}

TEST_F(PanelGui, ClickOnZoomInGrowsTheObject) {
    // Zoomed out first, so that the grown torus still fits the area.
    StopInMode(2, {"F4", "F4"});
    const std::vector<uint32_t> before = StillArea(2);
    ASSERT_FALSE(before.empty()) << "the picture does not settle";
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, std::to_string(ButtonX()), std::to_string(ButtonY(2))}));
    ASSERT_TRUE(Xdo({"click", "1"}));
    // Zoom x 1.2: the area of the picture grows by about 1.44.
    gui::Image shot;
    EXPECT_TRUE(WaitFor([&](const gui::Image& s) { return Lit(RenderArea(s)) > Lit(before) * 1.3; }, shot))
        << Lit(before) << " -> " << Lit(RenderArea(shot));
    EXPECT_LT(Lit(RenderArea(shot)), Lit(before) * 1.6);
}

TEST_F(PanelGui, WheelOverTheRenderAreaZooms) {
    StopInMode(2, {"F4", "F4"});
    const std::vector<uint32_t> before = StillArea(2);
    ASSERT_FALSE(before.empty()) << "the picture does not settle";
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "300", "280"}));
    ASSERT_TRUE(Xdo({"click", "4"}));
    gui::Image shot;
    EXPECT_TRUE(WaitFor([&](const gui::Image& s) { return Lit(RenderArea(s)) > Lit(before) * 1.3; }, shot))
        << "wheel up: " << Lit(before) << " -> " << Lit(RenderArea(shot));
    // Three notches down: 1.2 x 0.8^3, about 0.6 of the first size.
    ASSERT_TRUE(Xdo({"click", "--repeat", "3", "--delay", "50", "5"}));
    EXPECT_TRUE(WaitFor([&](const gui::Image& s) { return Lit(RenderArea(s)) < Lit(before) * 0.75; }, shot))
        << "wheel down: " << Lit(before) << " -> " << Lit(RenderArea(shot));
}

TEST_F(PanelGui, RightDragMovesTheTexture) {
    StopInMode(5);  // "Texture Maping"
    const std::vector<uint32_t> before = StillArea(5);
    ASSERT_FALSE(before.empty()) << "the picture does not settle";
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "300", "300"}));
    ASSERT_TRUE(Xdo({"mousedown", "3"}));
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "311", "307"}));
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "323", "317"}));
    ASSERT_TRUE(Xdo({"mouseup", "3"}));
    gui::Image shot;
    ASSERT_TRUE(WaitFor([&](const gui::Image& s) { return RenderArea(s) != before; }, shot)) << "nothing moved";
    const std::vector<uint32_t> after = StillArea(5);
    ASSERT_FALSE(after.empty()) << "the picture does not settle";
    // The object stands where it stood; its texels moved.
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        ASSERT_EQ(before[i] != 0, after[i] != 0) << "silhouette changed at pixel " << i;
        changed += before[i] != after[i];
    }
    EXPECT_GT(changed, Lit(before) / 10);
}

TEST_F(PanelGui, XOpensTheTextureDialogAndATypedPathLoadsTheRawFile) {
    // Blue 0x20, green 0xC0, red 0x40 in every texel.
    const std::string raw = Dir + "/green.raw";
    std::string texels;
    for (int i = 0; i < 512 * 512; ++i) texels += "\x20\xC0\x40";
    gui::WriteFile(raw, texels);
    StopInMode(5);  // "Texture Maping" shows the texels unlit
    ASSERT_FALSE(StillArea(5).empty()) << "the picture does not settle";

    ASSERT_TRUE(Keys(window, {"x"}));
    const std::string dialog = FindWindow("^Open$");
    ASSERT_FALSE(dialog.empty()) << Err();
    ASSERT_TRUE(Keys(dialog, {"ctrl+l"}));
    ASSERT_TRUE(Xdo({"type", "--delay", "10", raw}));
    ASSERT_TRUE(Keys(dialog, {"Return"}));

    gui::Image shot;
    const auto allGreen = [](const gui::Image& s) {
        const std::vector<uint32_t> area = RenderArea(s);
        const int lit = Lit(area);
        return lit > 1000 && std::count(area.begin(), area.end(), 0x40C020u) == lit;
    };
    EXPECT_TRUE(WaitFor(allGreen, shot)) << Err();
    EXPECT_EQ(Err().find("Error"), std::string::npos) << Err();
}

TEST_F(PanelGui, PSavesTheWindowAsTheFirstNumberedPng) {
    ASSERT_TRUE(Keys(window, {"p"}));
    const std::string file = Dir + "/quorvane-0001.png";
    const auto end = gui::Clock::now() + 10s;
    while (gui::Clock::now() < end && Err().find("saved quorvane-0001.png") == std::string::npos) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(Err().find("quorvane: saved quorvane-0001.png\n"), std::string::npos) << Err();
    // A PNG of the whole client area: its header names the width and height.
    const std::string png = gui::ReadFile(file);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto word = [&](size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(png.data() + at);
        return int(b[0]) << 24 | int(b[1]) << 16 | int(b[2]) << 8 | int(b[3]);
    };
    EXPECT_EQ(word(16), ScreenWidth);
    EXPECT_EQ(word(20), ScreenHeight + 30);
    EXPECT_FALSE(std::filesystem::exists(Dir + "/quorvane-0002.png"));
}

}  // namespace
