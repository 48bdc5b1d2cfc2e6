// The program as a whole, headless: exit codes, the stats line, the layout
// of the client area.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <regex>
#include <thread>

#include "e2e/E2eSupport.h"

namespace {

struct Shell : ::testing::Test {
    std::string dir = e2e::TempDir();
    std::string object = dir + "/tetra.3ds";
    void SetUp() override { e2e::WriteFile(object, e2e::TetrahedronFile()); }
    e2e::RunResult Run(std::vector<std::string> args) { return e2e::Run(dir, args); }
    std::string Script(const std::string& text) {
        e2e::WriteFile(dir + "/script.txt", text);
        return dir + "/script.txt";
    }
};

TEST_F(Shell, HundredFramesEndWithZeroAndTheStatsLine) {
    auto r = Run({"--headless", "--frames", "100", "--stats", "--no-sleep", object});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(std::regex_search(r.Out, std::regex("^frames: 100 fps: [0-9]+\\.[0-9] vertices: [0-9]+ faces: [0-9]+\n$")))
        << r.Out;
}

TEST_F(Shell, ScreenshotShowsTheLayout) {
    // 640 x 400 screen: render area 240 x 300 at (0, 30), panel at (240, 0),
    // client area 640 x 430.
    auto r = Run({"--headless", "--screen", "640x400", "--frames", "3", "--screenshot", dir + "/shot.png", object});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    e2e::Image shot;
    ASSERT_TRUE(e2e::ReadPng(dir + "/shot.png", shot));
    EXPECT_EQ(shot.Width, 640);
    EXPECT_EQ(shot.Height, 430);
    // Light grey where no bitmap lies: below the render area and left of the profile panel.
    EXPECT_EQ(shot.At(5, 425), 0xC8C8C8u);
    EXPECT_EQ(shot.At(300, 300), 0xC8C8C8u);
    // The corners of the render area are background black in the start mode.
    EXPECT_EQ(shot.At(0, 30), 0u);
    EXPECT_EQ(shot.At(239, 329), 0u);
    EXPECT_EQ(shot.At(239, 330), 0xC8C8C8u);
}

TEST_F(Shell, ScreenshotsReplaceOnlyRegularFilesAndLinks) {
    // A FIFO is refused without waiting for a reader; a link is replaced by
    // the picture while the file it named keeps its bytes.
    ASSERT_EQ(mkfifo((dir + "/fifo.png").c_str(), 0644), 0);
    auto r = Run({"--headless", "--screen", "464x148", "--frames", "2", "--screenshot", dir + "/fifo.png", object});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "quorvane: could not write the screenshot " + dir + "/fifo.png: not a regular file\n");
    e2e::WriteFile(dir + "/kept.png", "kept");
    std::filesystem::create_symlink("kept.png", dir + "/link.png");
    r = Run({"--headless", "--screen", "464x148", "--frames", "2", "--screenshot", dir + "/link.png", object});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/link.png"));
    e2e::Image shot;
    EXPECT_TRUE(e2e::ReadPng(dir + "/link.png", shot));
    EXPECT_EQ(e2e::ReadFile(dir + "/kept.png"), "kept");
}

// Every coordinate of a saved object.3ds, bit for bit.
std::vector<float> SavedCoordinates(const std::string& image) {
    std::vector<float> coordinates;
    if (image.size() < 33) return coordinates;
    const size_t count = static_cast<uint8_t>(image[31]) | static_cast<uint8_t>(image[32]) << 8;
    for (size_t k = 0; k < 3 * count && 33 + 4 * k + 4 <= image.size(); ++k) {
        float c;
        std::memcpy(&c, image.data() + 33 + 4 * k, 4);
        coordinates.push_back(c);
    }
    return coordinates;
}

TEST_F(Shell, TheZoomLimitsDrawEveryModeAndSaveFiniteCoordinates) {
    // Held F3 far past the largest zoom, then the wheel far past the
    // smallest: every mode is drawn at both and the saves stay finite (and
    // within 2^31, whose integer part the text can give).
    std::string modes;
    for (int mode = 0; mode < 15; ++mode) modes += "key Space\nwait 1\n";
    std::string in, out;
    for (int i = 0; i < 120; ++i) in += "key F3\n";
    for (int i = 0; i < 20; ++i) out += "wheel -10 20 60\n";
    for (const char* screen : {"464x148", "700x1100"}) {
        for (const std::string& steps : {in, out}) {
            const std::string script = Script(steps + modes + "key F8\nwait 1\n");
            auto r = Run({"--headless", "--screen", screen, "--no-sleep", "--events", script,
                          std::string(QUORVANE_SOURCE_DIR) + "/samples/torus.3ds"});
            EXPECT_EQ(r.ExitCode, 0) << screen << r.Err;
            EXPECT_EQ(r.Err, "") << screen;
            const std::vector<float> coordinates = SavedCoordinates(e2e::ReadFile(dir + "/object.3ds"));
            EXPECT_EQ(coordinates.size(), 3u * 288) << screen;
            for (const float c : coordinates) {
                ASSERT_TRUE(std::isfinite(c) && std::fabs(c) < 2147483648.0f) << screen << " " << c;
            }
            EXPECT_EQ(e2e::ReadFile(dir + "/object.asc").find("2147483647"), std::string::npos) << screen;
        }
    }
}

TEST_F(Shell, EscapeAndCloseEndTheRunEarly) {
    for (const char* entry : {"key Esc\n", "close\n"}) {
        auto r = Run({"--headless", "--frames", "1000000", "--stats", "--events", Script(std::string("wait 5\n") + entry),
                      object});
        EXPECT_EQ(r.ExitCode, 0) << entry << r.Err;
        // Five frames wait, the sixth takes the message, and the loop draws one
        // more frame before it takes the quit message.
        EXPECT_NE(r.Out.find("frames: 7 "), std::string::npos) << entry << r.Out;
    }
}

TEST_F(Shell, ScriptRunsEndWithTheirScriptOnlyWithoutAFrameCount) {
    const std::string script = Script("key Space\nwait 2\n");
    // One frame before the first message request, one for the key, two waiting,
    // one more that finds the script ended.
    auto bare = Run({"--headless", "--screen", "464x148", "--stats", "--events", script, object});
    EXPECT_EQ(bare.ExitCode, 0) << bare.Err;
    EXPECT_NE(bare.Out.find("frames: 5 "), std::string::npos) << bare.Out;
    auto counted = Run({"--headless", "--screen", "464x148", "--stats", "--frames", "40", "--events", script, object});
    EXPECT_EQ(counted.ExitCode, 0) << counted.Err;
    EXPECT_NE(counted.Out.find("frames: 40 "), std::string::npos) << counted.Out;
}

TEST_F(Shell, BadScriptsAndOptionsExitWithTwoAndOneLine) {
    for (const char* bad : {"key Nope\n", "ldown 1\n", "wait -3\n", "move 1 99999\n", "fly 1 2\n"}) {
        auto r = Run({"--headless", "--frames", "1", "--events", Script(bad), object});
        EXPECT_EQ(r.ExitCode, 2) << bad;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
    auto missing = Run({"--headless", "--events", dir + "/none.txt", object});
    EXPECT_EQ(missing.ExitCode, 2);
    // A directory opens but cannot be read; a binary file (here the object
    // file, taken as the script when --events lacks its value) still gives
    // one short line of printable text.
    for (const std::string& unreadable : {dir, object}) {
        auto r = Run({"--headless", "--frames", "1", "--events", unreadable});
        EXPECT_EQ(r.ExitCode, 2) << unreadable;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_TRUE(std::all_of(r.Err.begin(), r.Err.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }))
            << r.Err;
        EXPECT_LT(r.Err.size(), 200u);
    }
    auto option = Run({"--headless", "--frames", "ten", object});
    EXPECT_EQ(option.ExitCode, 2);
    EXPECT_EQ(std::count(option.Err.begin(), option.Err.end(), '\n'), 1);
}

TEST_F(Shell, ScriptScreenshotsTakeNoFrame) {
    auto r = Run({"--headless", "--screen", "464x148", "--stats", "--events",
                  Script("screenshot " + dir + "/a.png\nwait 2\nscreenshot " + dir + "/b.png\n"), object});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    e2e::Image a, b;
    EXPECT_TRUE(e2e::ReadPng(dir + "/a.png", a));
    EXPECT_TRUE(e2e::ReadPng(dir + "/b.png", b));
    // One frame before the first message request, two waiting, one more that
    // finds the script ended.
    EXPECT_NE(r.Out.find("frames: 4 "), std::string::npos) << r.Out;
}

TEST_F(Shell, AMapChangedWhileAModeShowsItIsSeenInTheNextFrame) {
    // The modes that keep what they built from the texture and the bump map
    // between frames. F7 changes the texture and, with the bumps taken from
    // the texture (F6), the bump map too: pressed while the mode is shown, or
    // before it is chosen, it must give the same image.
    for (const int mode : {0, 4, 8}) {
        std::string spaces;
        for (int k = 0; k < (mode + 6) % 15; ++k) {
            spaces += "key Space\n";
        }
        const auto shot = [&](const std::string& name, const std::string& keys) {
            auto r = Run({"--headless", "--screen", "640x400", "--events",
                          Script("key F11\nkey F6\n" + keys + "screenshot " + dir + "/" + name + "\n"), object});
            EXPECT_EQ(r.ExitCode, 0) << r.Err;
            e2e::Image image;
            EXPECT_TRUE(e2e::ReadPng(dir + "/" + name, image)) << name;
            return image.Pixels;
        };
        const auto during = shot("during.png", spaces + "wait 2\nkey F7\nwait 2\n");
        const auto before = shot("before.png", "key F7\n" + spaces + "wait 2\n");
        const auto unchanged = shot("unchanged.png", spaces + "wait 2\n");
        EXPECT_TRUE(during == before) << "mode " << mode;
        EXPECT_FALSE(during == unchanged) << "mode " << mode;
    }
}

TEST_F(Shell, TheSmallestScreensDrawEveryObjectModeAndOverlay) {
    // Render areas of 0 x 0, 10 x 0, 1 x 31 and 3 x 3 pixels: the segment box
    // and the subdivision area have no room there and must draw nothing
    // rather than outside the area. Mouse presses and drags in every edit mode.
    std::string script = "key F1\nkey W\n";
    for (int object = 0; object < 6; ++object) {
        script += "key F2\n";
        for (int mode = 0; mode < 15; ++mode) script += "key Space\nwait 1\n";
        script += "key F9\nkey B\nkey E\nkey H\nkey Z\n";
        for (int edit = 0; edit < 4; ++edit) {
            script += "key V\nldown 0 30\nmove 3 33\nlup 3 33\nrdown 1 31\nmove 2 32\nrup 2 32\n";
        }
    }
    for (const char* screen : {"400x100", "410x100", "401x131", "403x103"}) {
        auto r = Run({"--headless", "--screen", screen, "--no-sleep", "--stats", "--events", Script(script), object});
        EXPECT_EQ(r.ExitCode, 0) << screen << r.Err;
        EXPECT_EQ(r.Err, "") << screen;
        EXPECT_NE(r.Out.find("frames: "), std::string::npos) << screen;
    }
}

TEST_F(Shell, RenderAreasOfAFewColumnsOrRowsKeepEveryWriteInsideTheirBuffers) {
    // Every object, draw mode, edit mode and overlay, with the subdivision
    // area, subdivision, displacement and saving, on render areas of 0 to 8
    // columns or rows beside a roomier side, and a few odd sizes. Under the
    // sanitizers any write outside a buffer ends the run.
    std::string script = "key W\nkey H\nkey Z\n";
    for (int object = 0; object < 6; ++object) {
        script += "key F2\n";
        for (int mode = 0; mode < 15; ++mode) {
            script += "key Space\nwait 1\n";
            if (mode % 5 == 0) {
                script += "key V\nldown 1 31\nmove 4 36\nlup 4 36\nkey V\nldown 0 30\nmove 6 33\nlup 6 33\n"
                          "key V\nrdown 2 32\nmove 3 34\nrup 3 34\nkey V\n";
            }
        }
        script += "key T\nkey D\nkey F8\nkey U\nkey F9\nwait 1\n";
    }
    std::vector<std::string> screens;
    for (int n = 0; n <= 8; ++n) {
        screens.push_back(std::to_string(400 + n) + "x600");   // n columns, 500 rows
        screens.push_back("700x" + std::to_string(100 + n));   // 300 columns, n rows
        screens.push_back("400x" + std::to_string(100 + n));   // no columns, n rows
    }
    for (const char* odd : {"405x107", "403x299", "517x101", "401x101"}) screens.push_back(odd);
    // Four processes at a time, each in a folder of its own for its saves
    // and its streams.
    const std::string events = Script(script);
    std::vector<e2e::RunResult> results(screens.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> runners;
    for (int k = 0; k < 4; ++k) {
        runners.emplace_back([&] {
            for (size_t i = next++; i < screens.size(); i = next++) {
                const std::string own = e2e::TempDir();
                results[i] = e2e::Run(own, {"--headless", "--screen", screens[i], "--no-sleep", "--stats", "--events",
                                            events, object});
                std::filesystem::remove_all(own);
            }
        });
    }
    for (std::thread& runner : runners) runner.join();
    for (size_t i = 0; i < screens.size(); ++i) {
        const e2e::RunResult& r = results[i];
        EXPECT_EQ(r.ExitCode, 0) << screens[i] << r.Err;
        EXPECT_EQ(r.Err, "") << screens[i];
        EXPECT_NE(r.Out.find("frames: "), std::string::npos) << screens[i];
    }
}

}  // namespace

// Every random source (Tab's lights, U's spot light, the random bump map,
// the random start profile) draws from --seed N or QUORVANE_SEED=N: the same
// seed and script give the same pictures bit for bit; another seed others.
TEST_F(Shell, TheSameSeedAndScriptGiveTheSameFrames) {
    // Tab and U at once, the bump map rebuilt from random values (F6 to "tex"
    // and back), then the pictures of modes 0 (the spot light) and 4 (the
    // bump map), a swept surface from the random start profile, and a
    // second Tab.
    std::string script = "key Tab\nkey U\nkey F6\nkey F6\n";
    for (int i = 0; i < 6; ++i) script += "key Space\n";
    script += "wait 1\nscreenshot SHOT-0.png\n";
    for (int i = 0; i < 4; ++i) script += "key Space\n";
    script += "wait 1\nscreenshot SHOT-4.png\nkey F2\nkey F2\nkey F2\nwait 1\nscreenshot SHOT-rs.png\n";
    script += "key Tab\nwait 1\nscreenshot SHOT-tab.png\n";
    const auto session = [&](const std::string& name, std::vector<std::string> seed) {
        std::string own = script;
        for (size_t at; (at = own.find("SHOT")) != std::string::npos;) own.replace(at, 4, dir + "/" + name);
        std::vector<std::string> args = {"--headless", "--screen", "640x400", "--events", Script(own)};
        args.insert(args.end(), seed.begin(), seed.end());
        args.push_back(object);
        const auto r = Run(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        std::vector<std::vector<uint32_t>> shots;
        for (const char* shot : {"-0.png", "-4.png", "-rs.png", "-tab.png"}) {
            e2e::Image image;
            EXPECT_TRUE(e2e::ReadPng(dir + "/" + name + shot, image)) << name << shot;
            shots.push_back(image.Pixels);
        }
        return shots;
    };
    const auto first = session("first", {"--seed", "4242"});
    const auto again = session("again", {"--seed", "4242"});
    ::setenv("QUORVANE_SEED", "4242", 1);
    const auto fromEnvironment = session("environment", {});
    const auto optionWins = session("option", {"--seed", "4243"});
    ::unsetenv("QUORVANE_SEED");
    for (size_t k = 0; k < first.size(); ++k) {
        EXPECT_TRUE(again[k] == first[k]) << "shot " << k;
        EXPECT_TRUE(fromEnvironment[k] == first[k]) << "shot " << k;
        EXPECT_FALSE(optionWins[k] == first[k]) << "shot " << k;
    }
}

// A bad QUORVANE_THREADS or QUORVANE_SEED is refused as the options are:
// one line that names it, exit code 2, before anything is drawn.
TEST_F(Shell, BadEnvironmentValuesExitWithTwoAndOneLine) {
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"QUORVANE_THREADS", "0"}, {"QUORVANE_THREADS", "abc"}, {"QUORVANE_THREADS", "65"},
        {"QUORVANE_SEED", "abc"},  {"QUORVANE_SEED", "65536"},  {"QUORVANE_SEED", "-1"},
    };
    for (const auto& c : cases) {
        ::setenv(c.name, c.value, 1);
        const auto r = Run({"--headless", "--frames", "1", "--threads", "2", "--seed", "1", object});
        ::unsetenv(c.name);
        EXPECT_EQ(r.ExitCode, 2) << c.name << "=" << c.value;
        EXPECT_EQ(r.Err, std::string("quorvane: bad value for ") + c.name + ": '" + c.value + "' (" +
                             (std::string(c.name) == "QUORVANE_SEED" ? "0 to 65535" : "1 to 64") + ")\n");
    }
    ::setenv("QUORVANE_THREADS", "3", 1);
    const auto good = Run({"--headless", "--frames", "1", object});
    ::unsetenv("QUORVANE_THREADS");
    EXPECT_EQ(good.ExitCode, 0) << good.Err;
}
