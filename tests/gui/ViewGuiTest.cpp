// The window's frames: none while nothing can change the picture, at most
// one per display refresh while it spins, the middle drag that moves the
// object through the window's own mouse events, and the frames that go on
// while a file is opened in the background.
#include <gtest/gtest.h>

#include <regex>

#include "gui/GuiSupport.h"
#include "generated/PanelFont.h"

namespace {

using namespace std::chrono_literals;

// Processor time a process has used, in clock ticks (user and system).
long ProcessorTicks(pid_t pid) {
    std::istringstream stat(gui::ReadFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    // The name in field 2 may hold blanks: count from its closing parenthesis.
    std::getline(stat, field, ')');
    long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && stat >> field; ++k) {
        if (k == 14) utime = std::atol(field.c_str());
        if (k == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

struct ViewWindow : ::testing::Test, gui::Session {
    std::string window;

    // The torus in a window of a 1000 x 600 screen, with --stats and the
    // script given.
    void Open(const std::string& script) {
        if (const std::string tool = MissingTool(); !tool.empty()) {
            GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(Start("1600x1000")) << gui::ReadFile(Dir + "/xvfb.err");
        gui::WriteFile(Dir + "/script.txt", script);
        ASSERT_TRUE(Launch({"--screen", "1000x600", "--stats", "--events", Dir + "/script.txt",
                            std::string(QUORVANE_SOURCE_DIR) + "/samples/torus.3ds"}));
        window = FindWindow("^Quorvane SSE3 - torus.3ds$");
        ASSERT_FALSE(window.empty()) << Err();
    }
    void TearDown() override { End(); }

    // Ends the run with Esc; the frames and frames per second of its stats line.
    void Close(long& frames, double& rate) {
        ASSERT_TRUE(Keys(window, {"Escape"}));
        ASSERT_EQ(gui::WaitExit(Program, 10000), 0) << Err();
        std::smatch match;
        const std::string out = gui::ReadFile(Dir + "/out.txt");
        ASSERT_TRUE(std::regex_search(out, match, std::regex("frames: ([0-9]+) fps: ([0-9.]+)"))) << out;
        frames = std::atol(match[1].str().c_str());
        rate = std::atof(match[2].str().c_str());
    }
};

TEST_F(ViewWindow, NoFrameIsDrawnWhileThePictureIsStill) {
    // Stopped after the first frame: the script's two entries take a frame
    // each, and then nothing changes the picture.
    Open("key F11\nkey Home\n");
    if (IsSkipped() || HasFatalFailure()) return;
    std::this_thread::sleep_for(1s);
    const long before = ProcessorTicks(Program);
    std::this_thread::sleep_for(2s);
    const long used = ProcessorTicks(Program) - before;
    // Two seconds of waiting take next to no processor time (a tick is
    // 1/100 s): the window waits for input.
    EXPECT_LE(used, 10) << "ticks in 2 s";
    long frames = 0;
    double rate = 0;
    Close(frames, rate);
    EXPECT_LE(frames, 4);
}

TEST_F(ViewWindow, ASpinningObjectIsDrawnAtMostOncePerRefresh) {
    Open("");
    if (IsSkipped() || HasFatalFailure()) return;
    std::this_thread::sleep_for(3s);
    long frames = 0;
    double rate = 0;
    Close(frames, rate);
    // Xvfb tells no refresh rate: 60 a second.
    EXPECT_LE(rate, 61.0);
    EXPECT_GT(frames, 30) << "the spin keeps frames coming";
}

TEST_F(ViewWindow, AMiddleDragMovesTheObject) {
    Open("key F11\nkey Home\n");
    if (IsSkipped() || HasFatalFailure()) return;
    // The lit box of the render area (600 x 500 at (0, 30)).
    const auto box = [this](gui::Image& shot, int& left, int& top) {
        left = top = 1 << 30;
        if (!Grab(shot)) return false;
        for (int y = 30; y < 530; ++y) {
            for (int x = 0; x < 600; ++x) {
                if (shot.At(x, y) != 0) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
            }
        }
        return left < (1 << 30);
    };
    // The script's entries take the first frames; then the picture stays.
    std::this_thread::sleep_for(300ms);
    gui::Image shot;
    int left = 0, top = 0;
    const auto end = gui::Clock::now() + 10s;
    while (!box(shot, left, top) && gui::Clock::now() < end) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "300", "300"}));
    ASSERT_TRUE(Xdo({"mousedown", "2"}));
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "340", "320"}));
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "380", "290"}));
    ASSERT_TRUE(Xdo({"mouseup", "2"}));
    int movedLeft = 0, movedTop = 0;
    bool moved = false;
    while (!moved && gui::Clock::now() < end + 5s) {
        moved = box(shot, movedLeft, movedTop) && movedLeft == left + 80 && movedTop == top - 10;
        if (!moved) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(moved) << "from (" << left << ", " << top << ") to (" << movedLeft << ", " << movedTop << ")";
}

}  // namespace

// R with the file replaced by one the library reads for seconds (a grid of
// eight million faces as OFF): the window goes on spinning the torus with
// "opening view.off" in the strip, and Esc stops the open, not the program.
TEST_F(ViewWindow, AnOpenInTheBackgroundKeepsTheWindowGoingAndEscStopsIt) {
    if (const std::string tool = MissingTool(); !tool.empty()) {
        GTEST_SKIP() << tool << " is not installed";
    }
    ASSERT_TRUE(Start("1600x1000")) << gui::ReadFile(Dir + "/xvfb.err");
    const std::string path = Dir + "/view.off";
    // The torus's 3DS bytes under a name the library would read: the bytes decide.
    gui::WriteFile(path, gui::ReadFile(std::string(QUORVANE_SOURCE_DIR) + "/samples/torus.3ds"));
    ASSERT_TRUE(Launch({"--screen", "1000x600", "--stats", path}));
    window = FindWindow("^Quorvane SSE3 - view.off$");
    ASSERT_FALSE(window.empty()) << Err();
    {
        constexpr int n = 2000;  // eight million faces: seconds of reading
        std::ofstream off(path, std::ios::trunc);
        off << "OFF\n" << (n + 1) * (n + 1) << " " << 2 * n * n << " 0\n";
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) off << j << " " << i << " 0\n";
        }
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const int a = i * (n + 1) + j, b = a + 1, c = a + n + 1, d = c + 1;
                off << "3 " << a << " " << b << " " << d << "\n3 " << a << " " << d << " " << c << "\n";
            }
        }
    }
    auto geometry = Geometry(window);
    const int left = geometry["X"], top = geometry["Y"];
    // "" when the strip shows text in the notice's place, black on white.
    const auto textFault = [&](const gui::Image& shot, const std::string& text) -> std::string {
        const int x = left + 10 + 36 * 8 + 8;
        for (size_t i = 0; i < text.size(); ++i) {
            for (int k = 0; k < 16; ++k) {
                const uint8_t line = quorvane::PanelGlyphLine(static_cast<uint8_t>(text[i]), k);
                for (int j = 0; j < 8; ++j) {
                    const uint32_t ink = ((line >> j) & 1) == 0 ? 0u : 0xFFFFFFu;
                    if ((shot.At(x + 8 * static_cast<int>(i) + j, top + 10 + k) & 0xFFFFFF) != ink) {
                        return "'" + text + "' character " + std::to_string(i);
                    }
                }
            }
        }
        return "";
    };
    // The strip tells of the open once it has run 0.3 s; Esc goes at once,
    // while the library is still reading (a second or so on these faces).
    ASSERT_TRUE(Keys(window, {"r"}));
    std::this_thread::sleep_for(450ms);
    gui::Image first, stopped;
    ASSERT_TRUE(Grab(first));
    EXPECT_EQ(textFault(first, "opening view.off "), "");
    ASSERT_TRUE(Keys(window, {"Escape"}));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(Grab(stopped));
    EXPECT_EQ(textFault(stopped, "opening view.off cancelled"), "");
    // The torus went on spinning all the while.
    int changed = 0;
    for (int y = top + 30; y < top + 530; ++y) {
        for (int x = left; x < left + 600; ++x) changed += first.At(x, y) != stopped.At(x, y);
    }
    EXPECT_GT(changed, 0) << "no frame while the file was read";
    EXPECT_EQ(gui::WaitExit(Program, 200), -1) << "Esc ended the program";
    long frames = 0;
    double rate = 0;
    Close(frames, rate);
    EXPECT_NE(gui::ReadFile(Dir + "/out.txt").find("vertices: 288 faces: 576"), std::string::npos);
    EXPECT_EQ(Err(), "");
}
