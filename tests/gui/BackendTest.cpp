// The window back-end inside this test process, on a private X server and
// driven by xdotool from a second thread: the messages it makes of real X
// input, and its file dialog.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "gui/GuiSupport.h"
#include "platform/Platform.h"
#include "platform/PlatformBackend.h"

// In sanitizer builds: SDL, GTK, Mesa and D-Bus run in this process and
// keep some allocations until exit; the leak reports would be theirs.
extern "C" __attribute__((used)) const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using namespace quorvane;
using namespace std::chrono_literals;

struct Backend : ::testing::Test {
    std::string dir;
    gui::XServer server;
    std::vector<std::string> env;
    std::string window;
    bool started = false;

    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
            if (!gui::OnPath(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        // A hung dialog must not hold the run for long.
        alarm(120);
        char pattern[] = "/tmp/quorvane-gui-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_TRUE(server.Start(dir, "1600x1000")) << gui::ReadFile(dir + "/xvfb.err");
        env = gui::ChildEnvironment(server.Display, dir);
        setenv("DISPLAY", server.Display.c_str(), 1);
        for (const char* name : {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS"}) {
            unsetenv(name);
        }
        setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    }

    void TearDown() override {
        if (started) {
            PlatformStop();
        }
        server.Stop();
        if (!dir.empty()) {
            std::filesystem::remove_all(dir);
        }
        alarm(0);
    }

    int Tool(const std::vector<std::string>& args, std::string* out = nullptr) {
        return gui::RunTool(args, env, dir, out);
    }

    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_EQ(Tool(args), 0) << args[1];
    }

    // The first visible window whose name matches, waiting up to 10 s; "" if none.
    std::string FindWindow(const std::string& name) {
        const auto end = gui::Clock::now() + 10s;
        while (gui::Clock::now() < end) {
            std::string out;
            if (Tool({"xdotool", "search", "--onlyvisible", "--name", name}, &out) == 0 && !out.empty()) {
                return out.substr(0, out.find('\n'));
            }
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }

    // The window for a screen of width x height, shown scale times enlarged.
    void Open(int width, int height, int scale) {
        PlatformOptions options;
        options.ScreenWidth = width;
        options.ScreenHeight = height;
        options.Scale = scale;
        InstallWindowBackend(SdlBackend());
        ASSERT_TRUE(PlatformStart(options));
        started = true;
        ASSERT_TRUE(PlatformCreateWindow(width, height + 30));
        PlatformShowWindow();
        window = FindWindow("^Quorvane SSE3$");
        ASSERT_FALSE(window.empty());
    }

    // Every message left in the queue now.
    std::vector<PlatformMessage> Drain() {
        std::vector<PlatformMessage> got;
        PlatformMessage m{};
        while (PlatformPeekMessage(m)) {
            got.push_back(m);
        }
        return got;
    }

    // The messages taken, frame by frame, while driver runs on its own
    // thread, and until 300 ms after it ended.
    std::vector<PlatformMessage> Collect(const std::function<void()>& driver) {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            driver();
            done = true;
        });
        std::vector<PlatformMessage> got;
        bool ending = false;
        auto quietUntil = gui::Clock::now();
        const auto limit = gui::Clock::now() + 60s;
        while (gui::Clock::now() < limit) {
            PlatformMessage m{};
            if (PlatformPeekMessage(m)) {
                got.push_back(m);
            }
            if (done && !ending) {
                ending = true;
                quietUntil = gui::Clock::now() + 300ms;
            } else if (ending && gui::Clock::now() > quietUntil) {
                break;
            }
            std::this_thread::sleep_for(4ms);  // about a frame
        }
        thread.join();
        return got;
    }

    // Answers the next file dialog by typing text into its location field.
    void AnswerDialog(const std::string& text) {
        const std::string dialog = FindWindow("^Open$");
        if (dialog.empty()) {
            // Without its X server the dialog ends, and the test with it.
            server.Stop();
            FAIL() << "no dialog";
        }
        Xdo({"windowfocus", "--sync", dialog});
        Xdo({"key", "ctrl+l"});
        Xdo({"type", "--delay", "10", text});
        Xdo({"key", "Return"});
    }
};

std::string Describe(const PlatformMessage& m) {
    std::ostringstream text;
    text << int(m.Kind) << ":" << std::hex << m.Key << std::dec << "@" << m.X << "," << m.Y;
    return text.str();
}

// The messages other than moves, described.
std::vector<std::string> Presses(const std::vector<PlatformMessage>& messages) {
    std::vector<std::string> list;
    for (const auto& m : messages) {
        if (m.Kind != MessageKind::MouseMove) list.push_back(Describe(m));
    }
    return list;
}

PlatformMessage Make(MessageKind kind, uint16_t key, int16_t x, int16_t y) {
    PlatformMessage m{};
    m.Kind = kind;
    m.Key = key;
    m.X = x;
    m.Y = y;
    return m;
}

TEST_F(Backend, InputBecomesMessagesInClientPixels) {
    // Twice enlarged: 700 x 430 client pixels in a 1400 x 860 window.
    Open(700, 400, 2);
    if (HasFatalFailure()) return;
    const auto got = Collect([&] {
        Xdo({"windowfocus", "--sync", window});
        Xdo({"mousemove", "200", "100"});
        std::this_thread::sleep_for(100ms);
        // Releases outside the window arrive, with their outside positions,
        // also when the next press follows at once.
        Xdo({"mousedown", "1"});
        Xdo({"mousemove", "1450", "950"});
        Xdo({"mouseup", "1"});
        Xdo({"mousemove", "1", "1"});
        Xdo({"mousedown", "3"});
        Xdo({"mousemove", "1590", "5"});
        Xdo({"mouseup", "3"});
        Xdo({"mousemove", "100", "100"});
        Xdo({"click", "4"});
        Xdo({"click", "5"});
        Xdo({"key", "--delay", "20", "KP_Add", "KP_Subtract", "minus", "Tab", "space", "Escape", "Up", "Home", "F1",
             "F12", "d", "7"});
    });
    const std::vector<std::string> expected = {
        Describe(Make(MessageKind::LeftDown, 0, 100, 50)),   Describe(Make(MessageKind::LeftUp, 0, 725, 475)),
        Describe(Make(MessageKind::RightDown, 0, 0, 0)),     Describe(Make(MessageKind::RightUp, 0, 795, 2)),
        Describe(Make(MessageKind::Wheel, 1, 50, 50)),       Describe(Make(MessageKind::Wheel, 0xFFFF, 50, 50)),
        Describe(Make(MessageKind::KeyDown, 0x6B, 0, 0)),    Describe(Make(MessageKind::KeyDown, 0x6D, 0, 0)),
        Describe(Make(MessageKind::KeyDown, 0xBD, 0, 0)),    Describe(Make(MessageKind::KeyDown, 0x09, 0, 0)),
        Describe(Make(MessageKind::KeyDown, 0x20, 0, 0)),    Describe(Make(MessageKind::KeyDown, 0x1B, 0, 0)),
        Describe(Make(MessageKind::KeyDown, 0x26, 0, 0)),    Describe(Make(MessageKind::KeyDown, 0x24, 0, 0)),
        Describe(Make(MessageKind::KeyDown, 0x70, 0, 0)),    Describe(Make(MessageKind::KeyDown, 0x7B, 0, 0)),
        Describe(Make(MessageKind::KeyDown, 0x44, 0, 0)),    Describe(Make(MessageKind::KeyDown, 0x37, 0, 0)),
    };
    EXPECT_EQ(Presses(got), expected);
}

TEST_F(Backend, MovesWaitingTogetherBecomeOneMessage) {
    Open(800, 500, 1);
    if (HasFatalFailure()) return;
    Xdo({"mousemove", "5", "5"});
    std::this_thread::sleep_for(200ms);
    Drain();
    // Five moves while the program is busy with a frame: Windows keeps only
    // the latest position, and so does the back-end.
    for (const char* at : {"10", "20", "30", "40", "300"}) {
        Xdo({"mousemove", at, at});
    }
    std::this_thread::sleep_for(300ms);
    const auto got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Describe(got[0]), Describe(Make(MessageKind::MouseMove, 0, 300, 300)));
}

TEST_F(Backend, WindowStaysAliveDuringTheDialogAndDropsItsInput) {
    Open(1500, 900, 1);
    if (HasFatalFailure()) return;
    PlatformFillRect(0, 0, 1500, 930, 0x00123456);
    const std::string texture = dir + "/stripes.raw";
    gui::WriteFile(texture, "raw");
    const FileFilter filters[] = {{"raw file 512X512 (*.raw)", "*.raw"}, {"All files (*.*)", "*.*"}};

    uint32_t exposed = 0;
    std::thread driver([&] {
        const std::string dialog = FindWindow("^Open$");
        if (dialog.empty()) return;
        // Uncover the top left of the window after the dialog lay on it:
        // only the window's own repainting can bring its pixels back.
        Xdo({"windowmove", "--sync", dialog, "0", "0"});
        std::this_thread::sleep_for(300ms);
        Xdo({"windowmove", "--sync", dialog, "400", "300"});
        const auto end = gui::Clock::now() + 5s;
        for (gui::Image shot; gui::Clock::now() < end && exposed != 0x123456;) {
            if (Tool({"xwd", "-root", "-silent", "-out", dir + "/root.xwd"}) == 0 &&
                gui::ParseXwd(gui::ReadFile(dir + "/root.xwd"), shot)) {
                exposed = shot.At(20, 20);
            }
            std::this_thread::sleep_for(50ms);
        }
        // A click and keys on the window while the dialog is open.
        Xdo({"mousemove", "100", "120"});
        Xdo({"click", "1"});
        Xdo({"windowfocus", "--sync", window});
        Xdo({"key", "x", "Escape"});
        std::this_thread::sleep_for(200ms);
        AnswerDialog(texture);
    });
    std::string path;
    const bool chosen = PlatformOpenFileDialog(FileDialogKind::Texture, filters, 2, path);
    driver.join();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(path, texture);
    EXPECT_EQ(exposed, 0x123456u);
    // None of it reaches the program after the dialog: not a second dialog
    // from the X, not a quit from the Esc.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Presses(Drain()), std::vector<std::string>{});
    // Input after the dialog arrives as ever.
    const auto after = Collect([&] { Xdo({"key", "x"}); });
    EXPECT_EQ(Presses(after), std::vector<std::string>{Describe(Make(MessageKind::KeyDown, 0x58, 0, 0))});
}

TEST_F(Backend, AButtonHeldWhenADialogOpensStillEndsAfterIt) {
    Open(1500, 900, 1);
    if (HasFatalFailure()) return;
    const FileFilter filters[] = {{"All files (*.*)", "*.*"}};
    // Beside the dialog, which covers the top left of the window.
    Xdo({"mousemove", "1200", "800"});
    Xdo({"mousedown", "1"});
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Presses(Drain()), std::vector<std::string>{Describe(Make(MessageKind::LeftDown, 0, 1200, 800))});
    std::thread driver([&] {
        const std::string dialog = FindWindow("^Open$");
        // The held button is let go, pressed and let go again during the dialog.
        Xdo({"mouseup", "1"});
        Xdo({"click", "1"});
        std::this_thread::sleep_for(200ms);
        if (dialog.empty()) return;
        Xdo({"windowfocus", "--sync", dialog});
        Xdo({"key", "Escape"});
    });
    std::string path;
    EXPECT_FALSE(PlatformOpenFileDialog(FileDialogKind::Object, filters, 1, path));
    driver.join();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Presses(Drain()), std::vector<std::string>{Describe(Make(MessageKind::LeftUp, 0, 1200, 800))});
}

TEST_F(Backend, EachDialogStartsWhereItsLastChoiceWas) {
    Open(800, 500, 1);
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(dir + "/maps");
    for (const char* name : {"/maps/a.raw", "/maps/b.raw", "/c.asc"}) {
        gui::WriteFile(dir + name, "x");
    }
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const FileFilter filters[] = {{"All files (*.*)", "*.*"}};
    // Relative names are taken in the folder the dialog starts in.
    const struct {
        FileDialogKind Kind;
        std::string Typed, Expected;
    } steps[] = {
        {FileDialogKind::Texture, dir + "/maps/a.raw", dir + "/maps/a.raw"},
        {FileDialogKind::Texture, "b.raw", dir + "/maps/b.raw"},
        {FileDialogKind::Object, "c.asc", dir + "/c.asc"},  // the first of its kind: the current folder
    };
    for (const auto& step : steps) {
        std::thread driver([&] { AnswerDialog(step.Typed); });
        std::string path;
        EXPECT_TRUE(PlatformOpenFileDialog(step.Kind, filters, 1, path)) << step.Typed;
        driver.join();
        EXPECT_EQ(path, step.Expected);
    }
    std::filesystem::current_path(previous);
}

TEST_F(Backend, ZenityStandsInForGtk) {
    if (!gui::OnPath("zenity")) {
        GTEST_SKIP() << "zenity is not installed";
    }
    Open(800, 500, 1);
    if (HasFatalFailure()) return;
    std::filesystem::create_directories(dir + "/maps");
    gui::WriteFile(dir + "/maps/a.raw", "x");
    gui::WriteFile(dir + "/maps/b.raw", "x");
    const FileFilter filters[] = {{"raw file 512X512 (*.raw)", "*.raw"}, {"All files (*.*)", "*.*"}};
    // It starts on the last choice too: a relative name is taken in its folder.
    std::thread driver([&] { AnswerDialog("b.raw"); });
    std::string path;
    EXPECT_EQ(ChooseFileZenity(dir + "/maps/a.raw", filters, 2, path, [] {}), DialogAnswer::Chosen);
    driver.join();
    EXPECT_EQ(path, dir + "/maps/b.raw");

    std::thread canceller([&] {
        const std::string dialog = FindWindow("^Open$");
        if (dialog.empty()) return;
        Xdo({"windowfocus", "--sync", dialog});
        Xdo({"key", "Escape"});
    });
    EXPECT_EQ(ChooseFileZenity("", filters, 2, path, [] {}), DialogAnswer::Cancelled);
    canceller.join();
}

TEST_F(Backend, MessageBoxWaitsUntilItIsDismissedAndDropsTheWindowsInput) {
    // SDL names its box in a way xdotool cannot read: xwininfo finds it.
    if (!gui::OnPath("xwininfo")) {
        GTEST_SKIP() << "xwininfo is not installed";
    }
    Open(800, 500, 1);
    if (HasFatalFailure()) return;
    std::atomic<bool> dismissed{false};
    bool seen = false;
    std::thread driver([&] {
        const auto end = gui::Clock::now() + 10s;
        std::string box;
        while (!seen && gui::Clock::now() < end) {
            std::string out;
            Tool({"xwininfo", "-root", "-children"}, &out);
            const size_t at = out.find(" \"Error\":");
            if (at != std::string::npos) {
                box = out.substr(out.rfind("0x", at), at - out.rfind("0x", at));
                Tool({"xwininfo", "-id", box}, &out);
                seen = out.find("IsViewable") != std::string::npos;
            }
            std::this_thread::sleep_for(50ms);
        }
        if (!seen) {
            // Without its X server the box ends, and the test with it.
            server.Stop();
            return;
        }
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(dismissed);
        // A key on the window while the box is up is not handled after it.
        Xdo({"windowfocus", "--sync", window});
        Xdo({"key", "x"});
        std::this_thread::sleep_for(200ms);
        Xdo({"windowfocus", "--sync", box});
        Xdo({"key", "Return"});
    });
    PlatformMessageBox("Not an 3d object file or read error.");
    dismissed = true;
    driver.join();
    EXPECT_TRUE(seen);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Presses(Drain()), std::vector<std::string>{});
}

}  // namespace
