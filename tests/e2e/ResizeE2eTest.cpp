// The window resized while the program runs (the "resize W H" script line),
// headless: the layout made anew for the new size, the state kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/E2eSupport.h"
#include "generated/PanelFont.h"

namespace {

constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Grey = 0xC8C8C8;
constexpr uint32_t Yellow = 0xFFFF00;
constexpr uint32_t Cyan = 0x00FFFF;
constexpr uint32_t ProfileGrey = 0x1F1F1F;

struct Resize : ::testing::Test {
    std::string dir = e2e::TempDir();
    std::string object = dir + "/tetra.3ds";
    void SetUp() override { e2e::WriteFile(object, e2e::TetrahedronFile()); }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Runs the script headless from an 800 x 300 screen.
    e2e::RunResult Run(const std::string& script, std::vector<std::string> extra = {}) {
        e2e::WriteFile(dir + "/script.txt", script);
        std::vector<std::string> args = {"--headless", "--screen", "800x300", "--no-sleep", "--events",
                                         dir + "/script.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(object);
        return e2e::Run(dir, args);
    }
    e2e::Image Shot(const std::string& name, int width, int height) {
        e2e::Image image;
        EXPECT_TRUE(e2e::ReadPng(dir + "/" + name, image)) << name;
        EXPECT_EQ(image.Width, width) << name;
        EXPECT_EQ(image.Height, height) << name;
        return image;
    }
};

// "" when text is drawn at (x, y) in the panel font: every ink pixel ink,
// no other pixel ink.
std::string TextFault(const e2e::Image& image, int x, int y, const std::string& text, uint32_t ink) {
    for (size_t i = 0; i < text.size(); ++i) {
        for (int k = 0; k < 16; ++k) {
            const uint8_t line = quorvane::PanelGlyphLine(static_cast<uint8_t>(text[i]), k);
            for (int j = 0; j < 8; ++j) {
                const bool isInk = ((line >> j) & 1) == 0;
                if ((image.At(x + 8 * static_cast<int>(i) + j, y + k) == ink) != isInk) {
                    return "'" + text + "' at (" + std::to_string(x) + ", " + std::to_string(y) + ") character " +
                           std::to_string(i) + " line " + std::to_string(k);
                }
            }
        }
    }
    return "";
}

struct Box {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// The box round the pixels of the client rectangle that are not black (or,
// with colour given, that are that colour).
Box BoxOf(const e2e::Image& image, int left, int top, int right, int bottom, int64_t colour = -1) {
    Box box;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint32_t p = image.At(x, y);
            if (colour < 0 ? p != Black : p == static_cast<uint32_t>(colour)) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
        }
    }
    return box;
}

// A box of the old 400 x 200 render area at (0, 30) where it lies in the new
// 600 x 400 one: the object keeps its share of the area, so it is twice as
// large about the new centre.
Box ScaledToNewArea(const Box& box) {
    const auto x = [](int v) { return 300 + 2 * (v - 200); };
    const auto y = [](int v) { return 30 + 200 + 2 * (v - 30 - 100); };
    return Box{x(box.Left), y(box.Top), x(box.Right), y(box.Bottom)};
}

TEST_F(Resize, TheLayoutFollowsTheNewSizeAndKeepsObjectShareAndButtons) {
    // Stopped, zoomed out once and with the planar mapping changed before the
    // resize; then a click where the "texture" button was (now the render
    // area) and one where it is now: "texture" advances once.
    auto r = Run("key F11\nkey KP_Subtract\nkey F5\nwait 2\nscreenshot before.png\n"
                 "resize 1000 500\nwait 2\nscreenshot after.png\n"
                 "ldown 410 170\nlup 410 170\nldown 610 170\nlup 610 170\nwait 1\nscreenshot clicked.png\n",
                 {"--stats"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // The object is the same tetrahedron.
    EXPECT_NE(r.Out.find("vertices: 4 faces: 4"), std::string::npos) << r.Out;

    const e2e::Image before = Shot("before.png", 800, 330);
    const e2e::Image after = Shot("after.png", 1000, 530);
    const e2e::Image clicked = Shot("clicked.png", 1000, 530);
    // The panel at (600, 0), showing the states set before the resize.
    EXPECT_EQ(TextFault(after, 605, 2, "rotary    ", White), "");
    EXPECT_EQ(TextFault(after, 695, 202, "stop", White), "");
    EXPECT_EQ(TextFault(after, 695, 82, "p.xz", White), "");
    EXPECT_EQ(TextFault(after, 695, 162, "str.", White), "");
    EXPECT_EQ(TextFault(clicked, 695, 162, "xor ", White), "");
    // The render area is 600 x 400 at (0, 30), the background round it (the
    // strip too: the window is painted anew, as at start-up).
    for (const auto& [x, y] : {std::pair{0, 30}, {599, 30}, {0, 429}, {599, 429}, {450, 200}}) {
        EXPECT_EQ(after.At(x, y), Black) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{0, 430}, {599, 529}, {600, 250}, {999, 529}, {300, 2}}) {
        EXPECT_EQ(after.At(x, y), Grey) << x << "," << y;
    }
    // The zoom scales with the area's smaller half-side (100 to 200): the
    // object is twice its size, about the new centre (300, 200) of the
    // render area instead of (200, 100).
    const Box was = BoxOf(before, 0, 30, 400, 230);
    const Box now = BoxOf(after, 0, 30, 600, 430);
    ASSERT_GT(was.Width(), 20);
    const Box expected = ScaledToNewArea(was);
    EXPECT_NEAR(now.Left, expected.Left, 2);
    EXPECT_NEAR(now.Right, expected.Right, 2);
    EXPECT_NEAR(now.Top, expected.Top, 2);
    EXPECT_NEAR(now.Bottom, expected.Bottom, 2);
}

TEST_F(Resize, MotionBlurStartsFromABlackFrameAfterAResize) {
    // The object standing still (small enough to be shown whole): sharp,
    // then blurred for a while, then resized. Two blurred frames later
    // nothing is lit away from the object at its new place: no trace of
    // the old frame, which held it elsewhere and in rows of another width.
    auto r = Run("key F11\nkey KP_Subtract\nwait 2\nscreenshot sharp.png\nkey F1\nwait 40\n"
                 "resize 1000 500\nwait 1\nscreenshot fresh.png\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const Box sharp = BoxOf(Shot("sharp.png", 800, 330), 0, 30, 400, 230);
    ASSERT_GT(sharp.Width(), 20);
    // Lit pixels of the render area (at left, top) more than 10 pixels from the
    // box (each blurred frame spreads an image 4 pixels to the sides).
    const auto outside = [](const e2e::Image& image, int left, int top, int width, int height, const Box& box) {
        int count = 0;
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                const bool near = x >= box.Left - 10 && x < box.Right + 10 && y >= box.Top - 10 && y < box.Bottom + 10;
                count += !near && image.At(x, y) != Black;
            }
        }
        return count;
    };
    const Box moved = ScaledToNewArea(sharp);
    EXPECT_EQ(outside(Shot("fresh.png", 1000, 530), 0, 30, 600, 400, moved), 0);
}

TEST_F(Resize, SizesBelowTheSmallestLayoutAreHeldAtIt) {
    // A 400 x 100 screen: no render area, the panel at (0, 0) in a client
    // area of 400 x 130; a later resize lays out the full size again.
    auto r = Run("resize 100 20\nwait 1\nscreenshot small.png\nresize 0 5000\nwait 1\nscreenshot tall.png\n"
                 "resize 900 400\nwait 1\nscreenshot back.png\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const e2e::Image small = Shot("small.png", 400, 130);
    // The mode name is printed over the panel's top rows there.
    EXPECT_EQ(TextFault(small, 10, 10, "Gouraud Shaded Line", Black), "");
    EXPECT_EQ(TextFault(small, 5, 42, "zoom in   ", White), "");
    EXPECT_EQ(TextFault(small, 223, 82, "off ", White), "");
    const e2e::Image tall = Shot("tall.png", 400, 5030);
    EXPECT_EQ(tall.At(0, 5029), Grey);
    const e2e::Image back = Shot("back.png", 900, 430);
    EXPECT_EQ(TextFault(back, 505, 2, "rotary    ", White), "");
    EXPECT_EQ(back.At(499, 30), Black);
}

TEST_F(Resize, TheSubdivisionAreaAndEditMarkersAreMadeForTheNewSize) {
    // "set t.area" on: after the resize the area spans (7, 7) - (593, 393) of
    // the 600 x 400 render area, and its corner handle is taken at its new
    // place and dragged to render point (499, 270).
    auto r = Run("key W\nwait 2\nresize 1000 500\nwait 2\nscreenshot area.png\n"
                 "ldown 594 422\nmove 500 300\nlup 500 300\nwait 1\nscreenshot dragged.png\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const e2e::Image area = Shot("area.png", 1000, 530);
    EXPECT_EQ(area.At(593, 423), Yellow);
    EXPECT_EQ(area.At(7, 37), Yellow);
    EXPECT_EQ(area.At(300, 423), 0x00FF00u);  // the area's lower edge
    const e2e::Image dragged = Shot("dragged.png", 1000, 530);
    EXPECT_EQ(dragged.At(499, 300), Yellow);
    EXPECT_NE(dragged.At(593, 423), Yellow);

    // In "vert" the markers sit on the object about the new centre.
    auto v = Run("key V\nwait 2\nresize 1000 500\nwait 2\nscreenshot vert.png\n");
    ASSERT_EQ(v.ExitCode, 0) << v.Err;
    const e2e::Image vert = Shot("vert.png", 1000, 530);
    const Box markers = BoxOf(vert, 0, 30, 600, 430, Yellow);
    ASSERT_GT(markers.Width(), 0);
    EXPECT_NEAR((markers.Left + markers.Right) / 2, 300, 60);
    EXPECT_NEAR((markers.Top + markers.Bottom) / 2, 230, 60);
}

TEST_F(Resize, TheProfilePanelMovesAndTakesPressesAtItsNewPlace) {
    // "r.s." shows the profile panel at (600, 100) of a 1000 x 600 screen;
    // the axis point A (15, 15) is taken there and dragged to panel (100, 100).
    auto r = Run("key F2\nkey F2\nkey F2\nwait 2\nresize 1000 600\nwait 2\nscreenshot moved.png\n"
                 "ldown 612 115\nmove 700 200\nlup 700 200\nwait 1\nscreenshot dragged.png\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const e2e::Image moved = Shot("moved.png", 1000, 630);
    EXPECT_EQ(moved.At(999, 499), ProfileGrey);
    EXPECT_EQ(moved.At(600, 499), ProfileGrey);
    EXPECT_EQ(moved.At(600, 500), Grey);
    EXPECT_EQ(moved.At(612, 115), Cyan);
    EXPECT_EQ(TextFault(moved, 733, 42, "cur object", White), "");
    EXPECT_EQ(TextFault(moved, 823, 42, "r.s.", White), "");
    const e2e::Image dragged = Shot("dragged.png", 1000, 630);
    EXPECT_EQ(dragged.At(697, 200), Cyan);
    EXPECT_NE(dragged.At(612, 115), Cyan);
}

TEST_F(Resize, ResizesBetweenFramesOfEveryModeObjectAndEditState) {
    // Sizes round the smallest layout and larger ones, with motion blur on,
    // the subdivision area, the help box and the frame rate shown, a vertex
    // held across a resize, and every draw mode of every object and of the
    // teaset surfaces with their control nets: the run must stay clean
    // (sanitizer builds check every access).
    const char* sizes[] = {"400 100", "1000 500", "401 131", "640 1200", "464 148", "100 20", "1200 700"};
    std::string script = "key F1\nkey W\nkey H\nkey Z\n";
    int next = 0;
    for (int object = 0; object < 6; ++object) {
        // The next object, the next teaset surface ("main" every fourth
        // time) and its control nets on or off in turn.
        script += "key F2\nkey B\nkey E\n";
        for (int mode = 0; mode < 15; ++mode) {
            script += "key Space\nwait 1\nresize " + std::string(sizes[next++ % 7]) + "\nwait 1\n";
        }
        for (int edit = 0; edit < 4; ++edit) {
            script += "key V\nwait 1\nldown 300 230\nmove 310 240\nresize " + std::string(sizes[next++ % 7]) +
                      "\nwait 1\nmove 320 250\nlup 320 250\nkey T\nwait 1\n";
        }
    }
    auto r = Run(script, {"--stats"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("frames: "), std::string::npos);
}

TEST_F(Resize, BadResizeLinesExitWithTwoAndOneLine) {
    for (const char* bad : {"resize 800\n", "resize 800 -1\n", "resize 16385 300\n", "resize 8OO 300\n"}) {
        auto r = Run(bad);
        EXPECT_EQ(r.ExitCode, 2) << bad;
        EXPECT_EQ(r.Err.rfind("quorvane: ", 0), 0u) << r.Err;
        EXPECT_NE(r.Err.find("line 1: resize needs a width and a height"), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
}

}  // namespace
