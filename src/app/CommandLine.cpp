#include "app/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/BandWorkers.h"

namespace quorvane {

namespace {

// A whole decimal number from min to max; false for anything else.
bool ParseNumber(const char* text, long min, long max, long& value) {
    if (text == nullptr || *text == 0) {
        return false;
    }
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != 0 || v < min || v > max) {
        return false;
    }
    value = static_cast<long>(v);
    return true;
}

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

}  // namespace

const char* CommandLineHelp() {
    return "usage: quorvane [options] [FILE]\n"
           "  FILE               the object file (3DS, ASC, OBJ, STL, PLY, OFF, glTF, Collada and\n"
           "                     more); without it a file dialog asks\n"
           "  --screen WxH       the screen size the layout is made for (400x100 to 16384x16384)\n"
           "  --headless         no window: render offscreen\n"
           "  --events SCRIPT    take input from an event script\n"
           "  --frames N         end after N frames, exit code 0\n"
           "  --screenshot PNG   at exit, save the client area as a PNG\n"
           "  --stats            at exit, print frames, frames per second and the object's counts\n"
           "  --no-sleep         skip the 2 ms pause of each frame\n"
           "  --vsync            present in step with the display\n"
           "  --scale N          show the window N times larger (1 to 4)\n"
           "  --threads N        draw with N band workers (1 to 64; default one per processor;\n"
           "                     2: two equal bands, one a worker)\n"
           "  --pin              keep each band worker on a processor of its own\n"
           "  --present gl|surface\n"
           "                     show the window through an accelerated texture or a\n"
           "                     shared-memory image (default: the faster one here)\n"
           "  --help, --version\n";
}

bool ParseCommandLine(int argc, const char* const* argv, CommandLineOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (arg == "--help" || arg == "-h") {
            options.Help = true;
        } else if (arg == "--version") {
            options.Version = true;
        } else if (arg == "--headless") {
            options.Platform.Headless = true;
        } else if (arg == "--stats") {
            options.Stats = true;
        } else if (arg == "--no-sleep") {
            options.NoSleep = true;
        } else if (arg == "--vsync") {
            options.Platform.Vsync = true;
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
            if (!value(v)) return false;
            long n = 0;
            if (!ParseNumber(v, 1, MaxBandWorkers, n)) {
                error = std::string("bad value for --threads: '") + v + "' (1 to 64)";
                return false;
            }
            options.Threads = static_cast<int>(n);
        } else if (arg == "--pin") {
            options.Pin = true;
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
    return true;
}

}  // namespace quorvane
