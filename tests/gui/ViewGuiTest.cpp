// The window's frames: none while nothing can change the picture, at most
// one per display refresh while it spins, and the middle drag that moves the
// object through the window's own mouse events.
#include <gtest/gtest.h>

#include <regex>

#include "gui/GuiSupport.h"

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
