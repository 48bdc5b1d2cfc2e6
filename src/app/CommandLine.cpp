/*
 * Turns the program's arguments and two environment values into a CommandLineOptions, and holds
 * the usage text. ParseCommandLine walks the arguments once, hands numeric and size values to
 * small range-checking parsers, and then settles what depends on several options together.
 * ParseEnvironment uses the same thread and seed parsers, but stores a result only where the
 * options still hold their "not set" value. The parsers return false on bad input; the two public
 * functions then leave a message in error for the caller to show.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/BandWorkers.h"

namespace quorvane {

namespace {

// A whole decimal number from min to max; false for anything else.
bool ParseNumber(const char* text, long min, long max, long& value) {
    // An empty text has no digit for the loop below to reject, and strtoll would read it as 0, so
    // it is refused here.
    if (text == nullptr || *text == 0) {
        return false;
    }
    // strtoll would accept leading spaces and a sign, so the text must be digits throughout: "+5",
    // " 5" and "-1" all fail here.
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != 0 || v < min || v > max) {
        return false;
    }
    // The range check was made in long long and the bounds are long, so this cast cannot lose
    // digits. On failure value is left as it was, which ParseSeed relies on.
    value = static_cast<long>(v);
    return true;
}

// Splits at the first 'x': "800x600" gives "800" and "600". "800x600x2" fails, because the second
// part "600x2" is not all digits. Width and height are written only once both parts have passed,
// so a bad size changes neither.
bool ParseSize(const char* text, int& width, int& height) {
    const char* x = std::strchr(text, 'x');
    if (x == nullptr) {
        return false;
    }
    const std::string w(text, x - text);
    long wv = 0, hv = 0;
    if (!ParseNumber(w.c_str(), 400, 16384, wv) || !ParseNumber(x + 1, 100, 16384, hv)) {
        return false;
    }
    width = static_cast<int>(wv);
    height = static_cast<int>(hv);
    return true;
}

// The largest seed: the generator's state is 16 bits.
constexpr long MaxSeed = 65535;

// The name goes into the message, so the option and the environment variable share this check and
// each is reported under its own name. The upper bound in the message is plain text and has to be
// changed together with MaxBandWorkers.
bool ParseThreads(const char* text, const std::string& name, int& threads, std::string& error) {
    long n = 0;
    if (!ParseNumber(text, 1, MaxBandWorkers, n)) {
        error = "bad value for " + name + ": '" + text + "' (1 to 64)";
        return false;
    }
    threads = static_cast<int>(n);
    return true;
}

// Parses straight into seed, which keeps its former value when the text is refused.
bool ParseSeed(const char* text, const std::string& name, long& seed, std::string& error) {
    if (!ParseNumber(text, 0, MaxSeed, seed)) {
        error = "bad value for " + name + ": '" + text + "' (0 to 65535)";
        return false;
    }
    return true;
}

}  // namespace

// One string literal, so the pointer stays valid for the whole run and is not to be freed. The
// ranges in it are written by hand and must follow the bounds used by the parsers.
const char* CommandLineHelp() {
    return "usage: quorvane [options] [FILE]\n"
           "  FILE               the object file (3DS, ASC, OBJ, STL, PLY, OFF, glTF, Collada and\n"
           "                     more); without it a file dialog asks\n"
           "  --screen WxH       the screen size the layout is made for (400x100 to 16384x16384)\n"
           "  --headless         no window: render offscreen (a file opened while it runs is\n"
           "                     read before the next frame; QUORVANE_BACKGROUND_OPEN=1\n"
           "                     in the environment reads it in the background, as a\n"
           "                     window does)\n"
           "  --events SCRIPT    take input from an event script\n"
           "  --frames N         end after N frames, exit code 0 (headless without it and\n"
           "                     without --events: one frame)\n"
           "  --screenshot PNG   at exit, save the client area as a PNG\n"
           "  --render-only      screenshots hold the render area alone\n"
           "  --design-view      show every object at the designed start zoom (half the\n"
           "                     render area's height) instead of whole\n"
           "  --designed-loop    in a window, the designed loop: a frame after another, one\n"
           "                     message and one step of the rotation a frame\n"
           "  --stats            at exit, print frames, frames per second and the object's counts\n"
           "  --no-sleep         skip the 2 ms pause of each frame\n"
           "  --vsync            present in step with the display\n"
           "  --scale N          show the window N times larger (1 to 4)\n"
           "  --threads N        draw with N band workers (1 to 64; default one per processor;\n"
           "                     2: two equal bands, one a worker;\n"
           "                     QUORVANE_THREADS=N in the environment does the same)\n"
           "  --pin              keep each band worker on a processor of its own\n"
           "  --seed N           start every random source from N (0 to 65535) instead of the\n"
           "                     time-stamp counter, so that a script gives the same frames\n"
           "                     every run; QUORVANE_SEED=N in the environment does the same\n"
           "  --present gl|surface\n"
           "                     show the window through an accelerated texture or a\n"
           "                     shared-memory image (default: the faster one here)\n"
           "  --help, --version\n";
}

// Stops at the first error, with the options before it already stored. A repeated value option
// takes its last value, while a second object file is an error. Help and Version are only flagged,
// so a bad argument after "--help" still fails.
bool ParseCommandLine(int argc, const char* const* argv, CommandLineOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value whatever it looks like: "--seed -5" is reported as
        // a bad value, not as an unknown option. Advancing i, captured by reference, keeps the
        // loop from reading the value again as an argument.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // The options that take no value: each sets its flag.
        const std::pair<const char*, bool*> flags[] = {
            {"--help", &options.Help},
            {"-h", &options.Help},
            {"--version", &options.Version},
            {"--headless", &options.Platform.Headless},
            {"--stats", &options.Stats},
            {"--no-sleep", &options.NoSleep},
            {"--render-only", &options.Platform.RenderOnly},
            {"--design-view", &options.DesignView},
            {"--designed-loop", &options.DesignedLoop},
            {"--vsync", &options.Platform.Vsync},
            {"--pin", &options.Pin},
        };
        const auto flag =
            std::find_if(std::begin(flags), std::end(flags), [&](const auto& f) { return arg == f.first; });
        const char* v = nullptr;
        if (flag != std::end(flags)) {
            *flag->second = true;
        } else if (arg == "--screen") {
            if (!value(v)) return false;
            if (!ParseSize(v, options.Platform.ScreenWidth, options.Platform.ScreenHeight)) {
                error = std::string("bad value for --screen: '") + v + "' (expected WxH, at least 400x100 and at most 16384 a side)";
                return false;
            }
        } else if (arg == "--events") {
            if (!value(v)) return false;
            options.Platform.EventScript = v;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            long n = 0;
            // The upper bound still fits a 32-bit long. Zero is accepted and differs from a
            // negative count, which means that no count was given.
            if (!ParseNumber(v, 0, 2000000000L, n)) {
                error = std::string("bad value for --frames: '") + v + "'";
                return false;
            }
            options.Frames = n;
            // A script run with a frame count goes on to that count.
            options.Platform.EndAfterScript = false;
        } else if (arg == "--screenshot") {
            if (!value(v)) return false;
            if (*v == 0) {
                error = "bad value for --screenshot: empty path";
                return false;
            }
            options.Screenshot = v;
        } else if (arg == "--scale") {
            if (!value(v)) return false;
            long n = 0;
            if (!ParseNumber(v, 1, 4, n)) {
                error = std::string("bad value for --scale: '") + v + "' (1 to 4)";
                return false;
            }
            options.Platform.Scale = static_cast<int>(n);
        } else if (arg == "--threads") {
            // The order matters: ParseThreads runs only once value has set v, and whichever of the
            // two fails has already filled error.
            if (!value(v) || !ParseThreads(v, arg, options.Threads, error)) return false;
        } else if (arg == "--seed") {
            if (!value(v) || !ParseSeed(v, arg, options.Seed, error)) return false;
        } else if (arg == "--present") {
            if (!value(v)) return false;
            if (std::strcmp(v, "gl") == 0) {
                options.Platform.Present = PresentPath::Texture;
            } else if (std::strcmp(v, "surface") == 0) {
                options.Platform.Present = PresentPath::Surface;
            } else {
                error = std::string("bad value for --present: '") + v + "' (gl or surface)";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short to count as an option and is taken as the file name.
            error = "unknown option: " + arg;
            return false;
        } else if (!options.ObjectFile.empty()) {
            error = "more than one object file: " + arg;
            return false;
        } else {
            options.ObjectFile = arg;
        }
    }
    // Headless, the start-up dialog can only be answered by the script.
    options.Platform.AnswerNeeded = options.Platform.Headless && options.ObjectFile.empty();
    // Headless with nothing to end the run, one frame is drawn: a batch
    // render (--screenshot) ends.
    if (options.Platform.Headless && options.Frames < 0 && options.Platform.EventScript.empty()) {
        // Decided after the loop, so the order of the options does not matter. "--headless a.obj"
        // gets 1 frame, while "--headless --frames 0" keeps its 0.
        options.Frames = 1;
    }
    return true;
}

// A null or empty variable counts as not set and is passed over without an error.
bool ParseEnvironment(const char* threads, const char* seed, CommandLineOptions& options, std::string& error) {
    // Each variable is checked even where its option wins: a bad value is
    // told, never passed over.
    if (threads != nullptr && *threads != 0) {
        int n = 0;
        if (!ParseThreads(threads, "QUORVANE_THREADS", n, error)) return false;
        // The option's range starts at 1, so 0 can only mean that no thread count was given.
        if (options.Threads == 0) options.Threads = n;
    }
    if (seed != nullptr && *seed != 0) {
        long n = 0;
        if (!ParseSeed(seed, "QUORVANE_SEED", n, error)) return false;
        // Seed 0 is a real seed, so a negative value marks "not set": after "--seed 0", a variable
        // holding 7 changes nothing.
        if (options.Seed < 0) options.Seed = n;
    }
    return true;
}

}  // namespace quorvane
