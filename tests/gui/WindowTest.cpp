// The real program in its SDL window on a private X server: the layout on
// the screen, the ways a run ends, and the start-up file dialog answered
// through the keyboard.
#include <gtest/gtest.h>

#include "gui/GuiSupport.h"

namespace {

constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Grey = 0xC8C8C8;

struct Window : ::testing::Test, gui::Session {
    std::string object;

    void StartServer(const std::string& size) {
        if (const std::string tool = MissingTool(); !tool.empty()) {
            GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(Start(size)) << gui::ReadFile(Dir + "/xvfb.err");
        object = Dir + "/tetra.asc";
        gui::WriteFile(object, gui::TetrahedronAsc());
    }

    void TearDown() override { End(); }

    void Launch(const std::vector<std::string>& args) { ASSERT_TRUE(gui::Session::Launch(args)); }

    void Keys(const std::string& id, const std::vector<std::string>& keys) { ASSERT_TRUE(gui::Session::Keys(id, keys)); }
};

// What is wrong with the start-up layout of a screen of width x height shown
// scale times enlarged at the top left of the shot; "" when nothing is.
std::string LayoutFaults(const gui::Image& shot, int width, int height, int scale) {
    std::ostringstream faults;
    // A client pixel: every screen pixel of its scale x scale block.
    auto pixel = [&](int x, int y) {
        const uint32_t first = shot.At(x * scale, y * scale);
        for (int dy = 0; dy < scale; ++dy) {
            for (int dx = 0; dx < scale; ++dx) {
                if (shot.At(x * scale + dx, y * scale + dy) != first) return 0xFFFFFFFFu;
            }
        }
        return first;
    };
    auto expect = [&](int x, int y, uint32_t colour, const char* what) {
        if (pixel(x, y) != colour) {
            faults << what << " at (" << x << ", " << y << ") is " << std::hex << pixel(x, y) << std::dec << "; ";
        }
    };
    const int renderWidth = width - 400;
    const int renderBottom = 30 + height - 100;
    // The render area at (0, 30): black at its corners, the object lies at the centre.
    expect(0, 30, Black, "render area");
    expect(renderWidth - 1, 30, Black, "render area");
    expect(0, renderBottom - 1, Black, "render area");
    expect(renderWidth - 1, renderBottom - 1, Black, "render area");
    // Light grey where no bitmap lies: below the render area, and below the
    // control panel (no profile panel at start).
    expect(0, renderBottom, Grey, "background");
    expect(renderWidth - 1, height + 29, Grey, "background");
    expect(renderWidth, 250, Grey, "background");
    expect(width - 1, height + 29, Grey, "background");
    // The draw-mode name in the strip: 36 cells of 8 x 16 at (10, 10), black on white.
    int ink = 0;
    for (int y = 10; y < 26; ++y) {
        for (int x = 10; x < 10 + 36 * 8; ++x) {
            const uint32_t v = pixel(x, y);
            ink += v == Black;
            if (v != Black && v != White) {
                faults << "text cell at (" << x << ", " << y << ") is " << std::hex << v << std::dec << "; ";
                y = 26;
                break;
            }
        }
    }
    if (ink == 0) faults << "no text in the strip; ";
    // The control panel at (width - 400, 0): drawn, never the background.
    for (int y = 0; y < 250; y += 7) {
        for (int x = width - 400; x < width; x += 7) {
            if (pixel(x, y) == Grey) {
                faults << "panel at (" << x << ", " << y << ") is background; ";
                y = 250;
                break;
            }
        }
    }
    return faults.str();
}

TEST_F(Window, OpensWithTheLayoutAndEscapeEndsWithZero) {
    // On a display 3200 pixels wide the window is shown twice enlarged.
    const struct {
        const char* Server;
        int ServerWidth, ServerHeight, Scale;
    } cases[] = {{"1600x1000", 1600, 1000, 1}, {"3200x1200", 3200, 1200, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Server);
        StartServer(c.Server);
        if (IsSkipped() || HasFatalFailure()) return;
        Launch({object});
        const std::string id = FindWindow("^Quorvane SSE3 - tetra.asc$");
        ASSERT_FALSE(id.empty()) << Err();
        std::string byClass;
        EXPECT_EQ(Tool({"xdotool", "search", "--classname", "^korvel$"}, &byClass), 0);
        EXPECT_EQ(byClass.substr(0, byClass.find('\n')), id);

        auto g = Geometry(id);
        EXPECT_EQ(g["X"], 0);
        EXPECT_EQ(g["Y"], 0);
        // The client (and room for a frame) fits the display.
        EXPECT_LE(g["WIDTH"], c.ServerWidth);
        EXPECT_LE(g["HEIGHT"], c.ServerHeight);
        ASSERT_EQ(g["WIDTH"] % c.Scale, 0);
        ASSERT_EQ(g["HEIGHT"] % c.Scale, 0);
        const int width = g["WIDTH"] / c.Scale;
        const int height = g["HEIGHT"] / c.Scale - 30;
        EXPECT_GE(width, 1200);

        // Frames keep coming; wait until one shows the whole layout.
        std::string faults = "no screenshot";
        const auto end = gui::Clock::now() + std::chrono::seconds(10);
        for (gui::Image shot; gui::Clock::now() < end;) {
            if (Grab(shot) && (faults = LayoutFaults(shot, width, height, c.Scale)).empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(faults, "");

        Keys(id, {"Escape"});
        EXPECT_EQ(gui::WaitExit(Program, 10000), 0) << Err();
        End();
    }
}

TEST_F(Window, DestroyedWindowEndsTheRunWithZero) {
    StartServer("1600x1000");
    if (IsSkipped() || HasFatalFailure()) return;
    Launch({object});
    const std::string id = FindWindow("^Quorvane SSE3 - tetra.asc$");
    ASSERT_FALSE(id.empty()) << Err();
    // Without a window manager, xdotool destroys the window outright; the
    // requests that follow on it fail, and the program takes that as a close.
    ASSERT_EQ(Tool({"xdotool", "windowclose", id}), 0);
    EXPECT_EQ(gui::WaitExit(Program, 10000), 0) << Err();
}

TEST_F(Window, StartUpDialogTakesATypedPath) {
    StartServer("1600x1000");
    if (IsSkipped() || HasFatalFailure()) return;
    Launch({});
    const std::string dialog = FindWindow("^Open$");
    ASSERT_FALSE(dialog.empty()) << Err();
    // No object yet: the window stays hidden while the dialog is open.
    std::string out;
    EXPECT_NE(Tool({"xdotool", "search", "--onlyvisible", "--name", "^Quorvane SSE3"}, &out), 0);
    Keys(dialog, {"ctrl+l"});
    ASSERT_EQ(Tool({"xdotool", "type", "--delay", "10", object}), 0);
    Keys(dialog, {"Return"});

    const std::string id = FindWindow("^Quorvane SSE3 - tetra.asc$");
    ASSERT_FALSE(id.empty()) << Err();
    Keys(id, {"Escape"});
    EXPECT_EQ(gui::WaitExit(Program, 10000), 0) << Err();
    // Without a session bus GTK is kept from complaining about it.
    EXPECT_EQ(Err().find("GLib"), std::string::npos) << Err();
    EXPECT_EQ(Err().find("Gtk"), std::string::npos) << Err();
}

TEST_F(Window, CancelledStartUpDialogEndsWithZero) {
    StartServer("1600x1000");
    if (IsSkipped() || HasFatalFailure()) return;
    Launch({});
    const std::string dialog = FindWindow("^Open$");
    ASSERT_FALSE(dialog.empty()) << Err();
    Keys(dialog, {"Escape"});
    EXPECT_EQ(gui::WaitExit(Program, 10000), 0) << Err();
}

// The first pixel where the shot's top-left corner differs from the image; "" when none does.
std::string Difference(const gui::Image& shot, const gui::Image& image) {
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (shot.At(x, y) != image.Pixels[static_cast<size_t>(y) * image.Width + x]) {
                std::ostringstream at;
                at << "(" << x << ", " << y << ") is " << std::hex << shot.At(x, y) << " for "
                   << image.Pixels[static_cast<size_t>(y) * image.Width + x];
                return at.str();
            }
        }
    }
    return "";
}

TEST_F(Window, BothPresentationPathsShowTheHeadlessImage) {
    // The rotation stopped after the first frame and the view back at its
    // start (a window turns the object by the time the first frame took):
    // every frame after is the same, and the headless run of the same
    // script draws it too.
    const std::string script = "key F11\nkey Home\nwait 5\n";
    const std::string headless = "/headless.png";
    for (const char* path : {"surface", "gl"}) {
        SCOPED_TRACE(path);
        StartServer("1000x600");
        if (IsSkipped() || HasFatalFailure()) return;
        gui::WriteFile(Dir + "/script.txt", script);
        gui::WriteFile(Dir + "/headless.txt", script + "screenshot " + Dir + headless + "\n");
        pid_t run = gui::Spawn({QUORVANE_BINARY, "--headless", "--screen", "640x300", "--events", Dir + "/headless.txt",
                                object},
                               Env, Dir + "/headless.out", Dir + "/headless.err");
        ASSERT_EQ(gui::WaitExit(run, 10000), 0) << gui::ReadFile(Dir + "/headless.err");
        gui::Image expected;
        ASSERT_TRUE(gui::ReadPng(Dir + headless, expected));
        ASSERT_EQ(expected.Width, 640);
        ASSERT_EQ(expected.Height, 330);

        Launch({"--present", path, "--screen", "640x300", "--events", Dir + "/script.txt", object});
        ASSERT_FALSE(FindWindow("^Quorvane SSE3 - tetra.asc$").empty()) << Err();
        std::string difference = "no screenshot";
        const auto end = gui::Clock::now() + std::chrono::seconds(10);
        for (gui::Image shot; gui::Clock::now() < end;) {
            if (Grab(shot) && (difference = Difference(shot, expected)).empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(difference, "");
        EXPECT_EQ(Err(), "");
        End();
    }
}

TEST(WindowWithoutDisplay, StartFailsWithOneLineAndCodeTwo) {
    char pattern[] = "/tmp/quorvane-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    gui::WriteFile(dir + "/tetra.asc", gui::TetrahedronAsc());
    pid_t program = gui::Spawn({QUORVANE_BINARY, dir + "/tetra.asc"}, gui::ChildEnvironment("", dir),
                               dir + "/out.txt", dir + "/err.txt");
    ASSERT_GT(program, 0);
    const int code = gui::WaitExit(program, 10000);
    gui::Stop(program);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(gui::ReadFile(dir + "/err.txt"), "quorvane: no display (set DISPLAY or use --headless)\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
