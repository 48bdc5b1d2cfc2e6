/*
 * Checks how arguments and two environment values become CommandLineOptions, and the exact wording
 * of several refusals. The tests go through Parse, which supplies the program name and calls
 * ParseCommandLine. The environment tests then hand the same options to ParseEnvironment, so the
 * order is command line first, variables second. Most cases sit in tables whose loops start from
 * fresh options, which keeps one row's values out of the next.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

namespace {

// Takes the list by value, so putting the program name in front leaves the caller's table
// unchanged. No null pointer follows the last argument: the parser has to stop at argc.
bool Parse(std::vector<const char*> args, CommandLineOptions& options, std::string& error) {
    args.insert(args.begin(), "quorvane");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), options, error);
}

}  // namespace

// The values differ from the defaults, so an option that is accepted but not stored shows up. 64
// threads and seed 65535 are also the largest values allowed, which checks that both upper limits
// are inclusive.
TEST(CommandLine, AcceptsEveryOption) {
    CommandLineOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--screen", "464x148", "--events", "s.txt", "--frames", "7", "--screenshot",
                       "a.png", "--stats", "--no-sleep", "--vsync", "--scale", "2", "--threads", "64", "--pin", "--seed", "65535", "model.3ds"},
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
    EXPECT_EQ(o.Seed, 65535);
    EXPECT_EQ(o.ObjectFile, "model.3ds");
}

// The three view switches are parsed together, then the table pins down when a run gets a frame
// count of its own. A count of -1 means the run goes on until quit.
TEST(CommandLine, ViewOptionsAndTheHeadlessFrameCount) {
    CommandLineOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--render-only", "--design-view", "--designed-loop", "model.3ds"}, o, error)) << error;
    EXPECT_TRUE(o.Platform.RenderOnly);
    EXPECT_TRUE(o.DesignView);
    EXPECT_TRUE(o.DesignedLoop);
    // Headless with nothing to end the run: one frame; a script or a window
    // goes on as before.
    const struct {
        std::vector<const char*> Args;
        long Frames;
    } cases[] = {
        {{"--headless", "--screenshot", "a.png", "m.3ds"}, 1},
        {{"--headless", "--events", "s.txt", "m.3ds"}, -1},
        {{"--headless", "--frames", "5", "m.3ds"}, 5},
        {{"--screenshot", "a.png", "m.3ds"}, -1},
    };
    for (const auto& c : cases) {
        CommandLineOptions options;
        ASSERT_TRUE(Parse(c.Args, options, error)) << error;
        // Indexing the first two arguments is valid because every row has at least two.
        EXPECT_EQ(options.Frames, c.Frames) << c.Args[0] << " " << c.Args[1];
        EXPECT_FALSE(options.DesignView);
    }
}

// Each size breaks one limit by exactly one: 16385 against 16384 for either side, 399 against 400
// for the width, 99 against 100 for the height. The message has to quote the value as typed and
// give both limits.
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
    // The largest size is itself allowed, on both sides at once.
    EXPECT_TRUE(Parse({"--screen", "16384x16384"}, o, error)) << error;
}

TEST(CommandLine, RejectsBadInputWithOneLine) {
    // Mixes unknown options, missing and empty values, numbers just outside their range, and text
    // left over after a number, as in "12x". The twenty nines exceed a signed 64-bit integer, so
    // overflow must be refused and not wrapped or cut to fit. "0x10" shows that seeds are read as
    // decimal only, and two object files are one too many.
    const std::vector<std::vector<const char*>> bad = {
        {"--bogus"},           {"--screen"},          {"--screen", "399x100"}, {"--screen", "400x99"},
        {"--screen", "axb"},   {"--screen", "800x"},  {"--frames", "-1"},      {"--frames", "12x"},
        {"--frames", "99999999999999999999"},         {"--scale", "5"},        {"--scale", "0"},
        {"--threads", "0"},    {"--threads", "65"},   {"--threads", "two"},    {"--threads"},
        {"a.3ds", "b.3ds"},    {"--screenshot", ""},    {"--present"},           {"--present", "GL"},
        {"--present", ""},     {"--present", "vulkan"}, {"--seed"},            {"--seed", "65536"},
        {"--seed", "-1"},      {"--seed", "0x10"},
    };
    for (const auto& args : bad) {
        CommandLineOptions o;
        std::string error;
        EXPECT_FALSE(Parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
        // The caller can print the message as a single line, so it must hold no line break of its
        // own.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// When the option is repeated the last one wins: gl followed by surface gives Surface. Without it
// the path stays Auto.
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
        // The list is empty in the first row, where calling back() would be undefined.
        EXPECT_EQ(o.Platform.Present, c.Path) << (c.Args.empty() ? "no option" : c.Args.back());
    }
    CommandLineOptions o;
    std::string error;
    EXPECT_FALSE(Parse({"--present", "opengl"}, o, error));
    EXPECT_EQ(error, "bad value for --present: 'opengl' (gl or surface)");
    // Ties the help text to the accepted words, so a changed choice has to be changed there too.
    EXPECT_NE(std::string(CommandLineHelp()).find("--present gl|surface"), std::string::npos);
}

// Giving a script must not switch the run to headless by itself.
TEST(CommandLine, TheWindowTakesAnEventScriptToo) {
    CommandLineOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--events", "s.txt", "a.3ds"}, o, error)) << error;
    EXPECT_FALSE(o.Platform.Headless);
    EXPECT_EQ(o.Platform.EventScript, "s.txt");
}

// Absence is stored as -1 because 0 is a valid seed; code that reads Seed must test for a negative
// value, not for zero.
TEST(CommandLine, WithoutSeedTheTimeStampSeedsAndZeroIsASeed) {
    CommandLineOptions o;
    std::string error;
    ASSERT_TRUE(Parse({}, o, error));
    EXPECT_EQ(o.Seed, -1);
    ASSERT_TRUE(Parse({"--seed", "0"}, o, error)) << error;
    EXPECT_EQ(o.Seed, 0);
}

// The environment is checked as the options are, with the same kind of line;
// an option on the command line wins over its variable, but a bad variable
// is still refused.
TEST(CommandLine, EnvironmentVariablesAreCheckedLikeTheirOptions) {
    // A null pointer stands for a variable that is not set. The two wanted values are compared
    // only in rows whose error is empty.
    struct Case {
        const char* threads;
        const char* seed;
        std::vector<const char*> args;
        const char* error;  // "" when accepted
        int wantThreads;
        long wantSeed;
    };
    const Case cases[] = {
        {nullptr, nullptr, {}, "", 0, -1},
        {"", "", {}, "", 0, -1},  // set but empty: as if not set
        {"8", "77", {}, "", 8, 77},
        {"1", "0", {}, "", 1, 0},
        {"64", "65535", {}, "", 64, 65535},
        {"8", "77", {"--threads", "3", "--seed", "5"}, "", 3, 5},
        {"0", nullptr, {}, "bad value for QUORVANE_THREADS: '0' (1 to 64)", 0, -1},
        {"abc", nullptr, {}, "bad value for QUORVANE_THREADS: 'abc' (1 to 64)", 0, -1},
        {"65", nullptr, {}, "bad value for QUORVANE_THREADS: '65' (1 to 64)", 0, -1},
        {" 4", nullptr, {}, "bad value for QUORVANE_THREADS: ' 4' (1 to 64)", 0, -1},
        {"abc", nullptr, {"--threads", "4"}, "bad value for QUORVANE_THREADS: 'abc' (1 to 64)", 4, -1},
        {nullptr, "abc", {}, "bad value for QUORVANE_SEED: 'abc' (0 to 65535)", 0, -1},
        {nullptr, "65536", {}, "bad value for QUORVANE_SEED: '65536' (0 to 65535)", 0, -1},
        {nullptr, "-3", {"--seed", "9"}, "bad value for QUORVANE_SEED: '-3' (0 to 65535)", 0, 9},
    };
    for (const Case& c : cases) {
        // The null checks are needed because building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(c.threads ? c.threads : "(unset)") + " / " + (c.seed ? c.seed : "(unset)"));
        CommandLineOptions o;
        std::string error;
        // The command line goes first, so ParseEnvironment can see what it has set. With variables
        // 8 and 77 and the options 3 and 5, the result stays 3 and 5; without options it becomes 8
        // and 77.
        ASSERT_TRUE(Parse(c.args, o, error)) << error;
        // An empty expected error means the call must succeed. The comparison after it then also
        // checks that success leaves the error text empty.
        EXPECT_EQ(ParseEnvironment(c.threads, c.seed, o, error), *c.error == 0);
        EXPECT_EQ(error, c.error);
        if (*c.error == 0) {
            EXPECT_EQ(o.Threads, c.wantThreads);
            EXPECT_EQ(o.Seed, c.wantSeed);
        }
    }
}

// The option's line and the variable's line have the same form.
TEST(CommandLine, TheOptionAndTheVariableSayTheSameKindOfThing) {
    // Only the messages matter here, so the four refused calls can share one options object. Each
    // pair differs in nothing but the name of the option or variable.
    CommandLineOptions o;
    std::string option, variable;
    EXPECT_FALSE(Parse({"--threads", "65"}, o, option));
    EXPECT_FALSE(ParseEnvironment("65", nullptr, o, variable));
    EXPECT_EQ(option, "bad value for --threads: '65' (1 to 64)");
    EXPECT_EQ(variable, "bad value for QUORVANE_THREADS: '65' (1 to 64)");
    EXPECT_FALSE(Parse({"--seed", "x"}, o, option));
    EXPECT_FALSE(ParseEnvironment(nullptr, "x", o, variable));
    EXPECT_EQ(option, "bad value for --seed: 'x' (0 to 65535)");
    EXPECT_EQ(variable, "bad value for QUORVANE_SEED: 'x' (0 to 65535)");
}
