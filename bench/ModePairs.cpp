// Draw modes against mode 2 in one process: blocks of frames of the base
// mode and of the measured mode in turn, rotation running, each block of the
// measured mode timed against the mean of the base blocks either side of it.
// The median of those ratios hardly moves when the machine's speed drifts
// from second to second, which a ratio of two whole runs minutes apart does.
//
//   quorvane_mode_pairs [--modes "0 4 8"] [--base 2] [--blocks 90]
//                       [--block-frames 16] [--screen 1920x1080] MESH
//
// Prints one line per mode: the median ratio with its quartiles, and the
// mean time of a frame of each of the two modes. The frames are those of the
// program (RunFrame without the 2 ms pause), the maps as start-up leaves them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"
#include "app/FrameLoop.h"
#include "platform/Platform.h"

using namespace quorvane;

namespace {

struct Options {
    std::vector<int> Modes = {0, 1, 3, 4, 5, 6, 7, 8};
    int Base = 2;
    int Blocks = 90;  // blocks of the measured mode, each between two of the base
    int BlockFrames = 16;
    int Width = 1920;
    int Height = 1080;
    std::string Mesh;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--modes" && hasValue) {
            options.Modes.clear();
            std::istringstream list(argv[++i]);
            for (int mode; list >> mode;) {
                if (mode < 0 || mode > 14) {
                    return false;
                }
                options.Modes.push_back(mode);
            }
        } else if (arg == "--base" && hasValue) {
            options.Base = std::atoi(argv[++i]);
        } else if (arg == "--blocks" && hasValue) {
            options.Blocks = std::atoi(argv[++i]);
        } else if (arg == "--block-frames" && hasValue) {
            options.BlockFrames = std::atoi(argv[++i]);
        } else if (arg == "--screen" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.Width, &options.Height) != 2) {
                return false;
            }
        } else if (!arg.empty() && arg[0] != '-' && options.Mesh.empty()) {
            options.Mesh = arg;
        } else {
            return false;
        }
    }
    return !options.Mesh.empty() && !options.Modes.empty() && options.Base >= 0 && options.Base <= 14 &&
           options.Blocks > 0 && options.BlockFrames > 0 && options.Width > 400 && options.Height > 100;
}

// Seconds for count frames of mode.
double TimeFrames(int mode, int count) {
    Buttons.PanelButtons[ButtonDrawMode].State = static_cast<uint8_t>(mode);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < count; ++k) {
        RunFrame(false);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: quorvane_mode_pairs [--modes \"0 4 8\"] [--base 2] [--blocks N] [--block-frames F] "
                     "[--screen WxH] MESH\n");
        return 2;
    }
    PlatformOptions platform;
    platform.Headless = true;
    platform.ScreenWidth = options.Width;
    platform.ScreenHeight = options.Height;
    if (!PlatformStart(platform)) {
        return 2;
    }
    if (!CreateRenderBuffers(options.Width, options.Height) ||
        !PlatformCreateWindow(options.Width, options.Height + 30) || !StartUp(options.Mesh.c_str())) {
        std::fprintf(stderr, "quorvane_mode_pairs: cannot start with %s\n", options.Mesh.c_str());
        PlatformStop();
        return 1;
    }
    std::printf("# %s, %dx%d, base mode %d, %d blocks of %d frames\n", options.Mesh.c_str(), options.Width,
                options.Height, options.Base, options.Blocks, options.BlockFrames);
    std::printf("%-5s %8s %8s %8s %10s %10s\n", "mode", "median", "q1", "q3", "base ms", "mode ms");
    for (const int mode : options.Modes) {
        TimeFrames(mode, options.BlockFrames);  // the mode's tables and caches, not timed
        std::vector<double> ratios;
        double baseTime = TimeFrames(options.Base, options.BlockFrames);
        double baseSum = baseTime;
        double modeSum = 0;
        for (int block = 0; block < options.Blocks; ++block) {
            const double measured = TimeFrames(mode, options.BlockFrames);
            const double nextBase = TimeFrames(options.Base, options.BlockFrames);
            ratios.push_back(measured / ((baseTime + nextBase) / 2));
            modeSum += measured;
            baseSum += nextBase;
            baseTime = nextBase;
        }
        const double frames = static_cast<double>(options.BlockFrames);
        std::printf("%-5d %8.3f %8.3f %8.3f %10.3f %10.3f\n", mode, Quantile(ratios, 0.5), Quantile(ratios, 0.25),
                    Quantile(ratios, 0.75), 1e3 * baseSum / ((options.Blocks + 1) * frames),
                    1e3 * modeSum / (options.Blocks * frames));
        std::fflush(stdout);
    }
    FreeMesh();
    PlatformStop();
    return 0;
}
