// The view, headless: the object whole at start and after every new object,
// the left drag that turns it, the middle drag that moves it, Home, and the
// batch-render conveniences (one frame without --frames, --render-only).
#include <gtest/gtest.h>

#include <cmath>

#include "e2e/E2eSupport.h"

namespace {

// An 800 x 400 screen: a 400 x 300 render area at (0, 30), centre (200, 150)
// of the area, smaller half-side 150.
constexpr int AreaWidth = 400;
constexpr int AreaHeight = 300;

struct View : ::testing::Test {
    std::string dir = e2e::TempDir();
    std::string cube = QUORVANE_SOURCE_DIR "/samples/cube.3ds";
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Runs the script headless on the 800 x 400 screen.
    e2e::RunResult Run(const std::string& script, const std::string& object, std::vector<std::string> extra = {}) {
        e2e::WriteFile(dir + "/script.txt", script);
        std::vector<std::string> args = {"--headless", "--screen", "800x400", "--no-sleep", "--events",
                                         dir + "/script.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(object);
        return e2e::Run(dir, args);
    }
    e2e::Image Shot(const std::string& name) {
        e2e::Image image;
        EXPECT_TRUE(e2e::ReadPng(dir + "/" + name, image)) << name;
        return image;
    }
};

struct Lit {
    int Count = 0;
    double Farthest = 0;  // from the render area's centre, in pixels
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};

// The lit pixels of the render area of a client-area shot.
Lit LitPixels(const e2e::Image& shot) {
    Lit lit;
    for (int y = 0; y < AreaHeight; ++y) {
        for (int x = 0; x < AreaWidth; ++x) {
            if (shot.At(x, 30 + y) == 0) continue;
            ++lit.Count;
            lit.Farthest = std::max(lit.Farthest, std::hypot(x - AreaWidth / 2, y - AreaHeight / 2));
            lit.Left = std::min(lit.Left, x);
            lit.Top = std::min(lit.Top, y);
            lit.Right = std::max(lit.Right, x + 1);
            lit.Bottom = std::max(lit.Bottom, y + 1);
        }
    }
    return lit;
}

bool SameRenderArea(const e2e::Image& a, const e2e::Image& b) {
    for (int y = 30; y < 30 + AreaHeight; ++y) {
        for (int x = 0; x < AreaWidth; ++x) {
            if (a.At(x, y) != b.At(x, y)) return false;
        }
    }
    return true;
}

TEST_F(View, TheCubeIsWholeInTheStartModeAtEveryTurn) {
    // Turning about y, then about x and y at once (a drag of "cust"'s
    // kind), in "Gouraud Shaded Line", the start mode, which leaves out
    // every edge with an end outside the area: the cube is drawn, and never
    // beyond 95% of the smaller half-side (150 pixels) from the centre.
    std::string script;
    for (int k = 0; k < 8; ++k) script += "wait 7\nscreenshot y" + std::to_string(k) + ".png\n";
    script += "key F11\nldown 100 100\nmove 137 150\nwait 1\nscreenshot xy1.png\nmove 173 231\nwait 1\n"
              "screenshot xy2.png\nlup 173 231\n";
    auto r = Run(script, cube);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    for (const char* name : {"y0.png", "y1.png", "y2.png", "y3.png", "y4.png", "y5.png", "y6.png", "y7.png",
                             "xy1.png", "xy2.png"}) {
        const Lit lit = LitPixels(Shot(name));
        EXPECT_GT(lit.Count, 300) << name;
        EXPECT_LE(lit.Farthest, 0.95 * 150 + 1.5) << name;
        // Not smaller than a cube seen face on (its half-side 0.95 / sqrt(3)).
        EXPECT_GE(lit.Right - lit.Left, 2 * 0.95 * 150 / std::sqrt(3.0) - 2) << name;
    }
    // The designed start zoom, half the area's height, puts the corners on
    // the area's edges and beyond: on the default screen the start mode
    // draws no more than one edge of it, as designed.
    for (const bool design : {true, false}) {
        std::vector<std::string> args = {"--headless", "--screenshot", dir + "/default.png", cube};
        if (design) args.insert(args.begin(), "--design-view");
        auto d = e2e::Run(dir, args);
        ASSERT_EQ(d.ExitCode, 0) << d.Err;
        const e2e::Image shot = Shot("default.png");
        ASSERT_EQ(shot.Width, 1920);
        int lit = 0;
        for (int y = 30; y < 30 + 980; ++y) {
            for (int x = 0; x < 1520; ++x) lit += shot.At(x, y) != 0;
        }
        if (design) {
            EXPECT_LE(lit, 980);
        } else {
            EXPECT_GT(lit, 3000);  // the outline and a diagonal of a face
        }
    }
}

TEST_F(View, AVerticalLeftDragTurnsAsTheSpinAboutYDoes) {
    // The spin taking 10 steps about y, against a drag of 40 pixels down from
    // the start view (Home), 4 pixels a step; in Gouraud shading, whose
    // picture tells one angle from the next.
    auto spun = Run("key Space\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\n"
                    "key Home\nwait 9\nkey F11\nwait 2\nscreenshot spun.png\n",
                    cube);
    ASSERT_EQ(spun.ExitCode, 0) << spun.Err;
    auto dragged = Run("key Space\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\nkey Space\n"
                       "key F11\nkey Home\nwait 2\nscreenshot still.png\n"
                       "ldown 150 120\nmove 150 140\nmove 151 160\nwait 2\nscreenshot dragged.png\nlup 151 160\n"
                       "wait 2\nscreenshot released.png\n",
                       cube);
    ASSERT_EQ(dragged.ExitCode, 0) << dragged.Err;
    const e2e::Image still = Shot("still.png");
    const e2e::Image turned = Shot("dragged.png");
    EXPECT_GT(LitPixels(still).Count, 1000);
    EXPECT_FALSE(SameRenderArea(still, turned)) << "the drag turns the object";
    EXPECT_TRUE(SameRenderArea(Shot("spun.png"), turned));
    EXPECT_TRUE(SameRenderArea(turned, Shot("released.png"))) << "the angles stay after the release";
}

TEST_F(View, MiddleDragMovesTheObjectAndHomeBringsItBack) {
    auto r = Run("key F11\nkey Home\nwait 2\nscreenshot start.png\n"
                 "mdown 200 200\nmove 230 190\nmove 260 180\nmup 260 180\nwait 2\nscreenshot moved.png\n"
                 "key F3\nldown 100 100\nmove 130 160\nlup 130 160\nwait 2\nscreenshot changed.png\n"
                 "key Home\nwait 2\nscreenshot home.png\n",
                 cube);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const Lit start = LitPixels(Shot("start.png"));
    const Lit moved = LitPixels(Shot("moved.png"));
    ASSERT_GT(start.Count, 300);
    EXPECT_EQ(moved.Count, start.Count);
    EXPECT_EQ(moved.Left - start.Left, 60);
    EXPECT_EQ(moved.Top - start.Top, -20);
    EXPECT_FALSE(SameRenderArea(Shot("changed.png"), Shot("start.png")));
    EXPECT_TRUE(SameRenderArea(Shot("home.png"), Shot("start.png")));
}

TEST_F(View, EveryNewObjectIsShownWhole) {
    // Zoomed in and moved, then the file read again (R), the heart (F2) and
    // the teapot (B): each is shown whole about the centre.
    auto r = Run("key F11\nkey Home\nwait 2\nscreenshot start.png\n"
                 "key F3\nkey F3\nkey F3\nmdown 200 200\nmove 260 180\nmup 260 180\nkey R\nwait 2\n"
                 "screenshot reloaded.png\nkey F3\nkey F2\nwait 2\nscreenshot heart.png\n"
                 "key F3\nkey B\nwait 2\nscreenshot teapot.png\n",
                 cube);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(SameRenderArea(Shot("reloaded.png"), Shot("start.png")));
    for (const char* name : {"heart.png", "teapot.png"}) {
        const Lit lit = LitPixels(Shot(name));
        EXPECT_GT(lit.Count, 300) << name;
        EXPECT_LE(lit.Farthest, 0.95 * 150 + 1.5) << name;
    }
}

TEST_F(View, HeadlessWithoutFramesDrawsOneFrameAndRenderOnlyKeepsTheArea) {
    e2e::RunResult r = e2e::Run(dir, {"--headless", "--screen", "800x400", "--stats", "--screenshot",
                                      dir + "/full.png", cube});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out.rfind("frames: 1 fps: ", 0), 0u) << r.Out;
    r = e2e::Run(dir, {"--headless", "--screen", "800x400", "--render-only", "--screenshot", dir + "/area.png", cube});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const e2e::Image full = Shot("full.png");
    const e2e::Image area = Shot("area.png");
    ASSERT_EQ(full.Width, 800);
    ASSERT_EQ(full.Height, 430);
    ASSERT_EQ(area.Width, AreaWidth);
    ASSERT_EQ(area.Height, AreaHeight);
    bool same = true;
    for (int y = 0; y < AreaHeight && same; ++y) {
        for (int x = 0; x < AreaWidth && same; ++x) same = area.At(x, y) == full.At(x, 30 + y);
    }
    EXPECT_TRUE(same);
    // Screenshots of the script and after a resize hold the area too.
    auto s = Run("screenshot one.png\nresize 900 500\nwait 1\nscreenshot two.png\n", cube, {"--render-only"});
    ASSERT_EQ(s.ExitCode, 0) << s.Err;
    EXPECT_EQ(Shot("one.png").Width, AreaWidth);
    const e2e::Image two = Shot("two.png");
    EXPECT_EQ(two.Width, 500);
    EXPECT_EQ(two.Height, 400);
}

}  // namespace
