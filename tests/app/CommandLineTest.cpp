#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

namespace {

bool Parse(std::vector<const char*> args, CommandLineOptions& options, std::string& error) {
    args.insert(args.begin(), "quorvane");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), options, error);
}

}  // namespace

TEST(CommandLine, AcceptsEveryOption) {
    CommandLineOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--screen", "464x148", "--events", "s.txt", "--frames", "7", "--screenshot",
                       "a.png", "--stats", "--no-sleep", "--vsync", "--scale", "2", "--threads", "64", "--pin", "model.3ds"},
                      o, error))
        << error;
    EXPECT_TRUE(o.Platform.Headless);
    EXPECT_EQ(o.Platform.ScreenWidth, 464);
    EXPECT_EQ(o.Platform.ScreenHeight, 148);
    EXPECT_EQ(o.Platform.EventScript, "s.txt");
    EXPECT_EQ(o.Frames, 7);
    EXPECT_EQ(o.Screenshot, "a.png");
    EXPECT_TRUE(o.Stats);
    EXPECT_TRUE(o.NoSleep);
    EXPECT_TRUE(o.Platform.Vsync);
    EXPECT_EQ(o.Platform.Scale, 2);
    EXPECT_EQ(o.Threads, 64);
    EXPECT_TRUE(o.Pin);
    EXPECT_EQ(o.ObjectFile, "model.3ds");
}

TEST(CommandLine, ScreenSizesOutsideTheRangeNameBothLimits) {
    for (const char* size : {"16385x100", "400x16385", "399x100", "400x99"}) {
        CommandLineOptions o;
        std::string error;
        EXPECT_FALSE(Parse({"--screen", size}, o, error)) << size;
        EXPECT_EQ(error, std::string("bad value for --screen: '") + size +
                             "' (expected WxH, at least 400x100 and at most 16384 a side)");
    }
    CommandLineOptions o;
    std::string error;
    EXPECT_TRUE(Parse({"--screen", "16384x16384"}, o, error)) << error;
}

TEST(CommandLine, RejectsBadInputWithOneLine) {
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"},           {"--screen"},          {"--screen", "399x100"}, {"--screen", "400x99"},
        {"--screen", "axb"},   {"--screen", "800x"},  {"--frames", "-1"},      {"--frames", "12x"},
        {"--frames", "99999999999999999999"},         {"--scale", "5"},        {"--scale", "0"},
        {"--threads", "0"},    {"--threads", "65"},   {"--threads", "two"},    {"--threads"},
        {"a.3ds", "b.3ds"},    {"--screenshot", ""},    {"--present"},           {"--present", "GL"},
        {"--present", ""},     {"--present", "vulkan"},
    };
    for (const auto& args : bad) {
        CommandLineOptions o;
        std::string error;
        EXPECT_FALSE(Parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(CommandLine, PresentChoosesThePathOrLeavesItToTheMachine) {
    const struct {
        std::vector<const char*> Args;
        PresentPath Path;
    } cases[] = {
        {{}, PresentPath::Auto},
        {{"--present", "gl"}, PresentPath::Texture},
        {{"--present", "surface"}, PresentPath::Surface},
        {{"--present", "gl", "--present", "surface"}, PresentPath::Surface},
        // Accepted headless, where nothing is presented.
        {{"--headless", "--present", "gl", "a.3ds"}, PresentPath::Texture},
    };
    for (const auto& c : cases) {
        CommandLineOptions o;
        std::string error;
        EXPECT_TRUE(Parse(c.Args, o, error)) << error;
        EXPECT_EQ(o.Platform.Present, c.Path) << (c.Args.empty() ? "no option" : c.Args.back());
    }
    CommandLineOptions o;
    std::string error;
    EXPECT_FALSE(Parse({"--present", "opengl"}, o, error));
    EXPECT_EQ(error, "bad value for --present: 'opengl' (gl or surface)");
    EXPECT_NE(std::string(CommandLineHelp()).find("--present gl|surface"), std::string::npos);
}

TEST(CommandLine, TheWindowTakesAnEventScriptToo) {
    CommandLineOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--events", "s.txt", "a.3ds"}, o, error)) << error;
    EXPECT_FALSE(o.Platform.Headless);
    EXPECT_EQ(o.Platform.EventScript, "s.txt");
}
