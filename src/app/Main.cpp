// Program entry: the command line, the platform, start-up and the frame loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/BandWorkers.h"
#include "maps/Lighting.h"
#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "app/CommandLine.h"
#include "app/FrameLoop.h"
#include "app/RunTimeOpen.h"
#include "platform/Platform.h"
#include "platform/PlatformBackend.h"

using namespace quorvane;

// Exit codes: 2 when the options are refused or the platform does not start, 1 when the buffers or
// the window cannot be had, StartUpExitCode when start-up ends the program, otherwise the loop's
// own. Once PlatformStart has succeeded, every way out passes through PlatformStop.
int main(int argc, char** argv) {
    CommandLineOptions options;
    std::string error;
    // The environment is read only after the command line parsed, so error holds the message of
    // whichever failed first.
    if (!ParseCommandLine(argc, argv, options, error) ||
        !ParseEnvironment(std::getenv("QUORVANE_THREADS"), std::getenv("QUORVANE_SEED"), options, error)) {
        std::fprintf(stderr, "quorvane: %s\n", error.c_str());
        return 2;
    }
    if (options.Help) {
        std::fputs(CommandLineHelp(), stdout);
        return 0;
    }
    if (options.Version) {
        std::puts("quorvane 0.1.0");
        return 0;
    }
    if (options.Threads != 0 || options.Pin) {
        SetBandWorkers(options.Threads, options.Pin);
    }
    // 0 is a valid seed, hence the test for negative. It must be set before StartUp, whose random
    // profile points already draw on the generator.
    if (options.Seed >= 0) {
        SetRandomSeed(static_cast<uint16_t>(options.Seed));
    }
    InstallWindowBackend(SdlBackend());
    if (!PlatformStart(options.Platform)) {
        return 2;
    }

    int screenWidth = 0;
    int screenHeight = 0;
    PlatformScreenSize(screenWidth, screenHeight);
    // The window is 30 pixels taller than the screen size given to the buffers: 800 x 600 makes a
    // window of 800 x 630.
    if (!CreateRenderBuffers(screenWidth, screenHeight) ||
        !PlatformCreateWindow(screenWidth, screenHeight + 30)) {
        PlatformMessageBox("Startup failed.");
        PlatformStop();
        return 1;
    }
    SetDesignView(options.DesignView);
    // False also covers a cancelled dialog, which ends the program with 0 and not as an error.
    if (!StartUp(options.ObjectFile.empty() ? nullptr : options.ObjectFile.c_str())) {
        PlatformStop();
        return View.StartUpExitCode;
    }
    PlatformShowWindow();
    // A window reads the files opened while it runs in the background, so
    // that it goes on drawing; headless runs read each before the next
    // frame, unless told otherwise.
    const char* background = std::getenv("QUORVANE_BACKGROUND_OPEN");
    // In a headless run only the exact value "1" turns background opens on; with a window the
    // variable changes nothing.
    SetBackgroundOpens(!options.Platform.Headless || (background != nullptr && std::string(background) == "1"));
    // ObjectOpening stays true until FinishObjectOpen takes the result, not just until the reading
    // thread is done.
    PlatformSetScriptBusy(ObjectOpening);

    const auto start = std::chrono::steady_clock::now();
    long frames = 0;
    // Headless runs draw frame by frame; a window draws what the display can show.
    const bool paced = !options.Platform.Headless && !options.DesignedLoop;
    // NoSleep reaches only the designed loop; the paced loop does its own waiting.
    const int exitCode =
        paced ? RunPacedLoop(options.Frames, frames) : RunFrameLoop(!options.NoSleep, options.Frames, frames);
    // Taken before the screenshot is written, so that its time does not lower the frame rate: 300
    // frames in 4 seconds print 75.0.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string reason;
    // A screenshot that fails is reported on stderr but leaves the exit code as it was.
    if (!options.Screenshot.empty() && !PlatformSaveScreenshot(options.Screenshot.c_str(), &reason)) {
        std::fprintf(stderr, "quorvane: could not write the screenshot %s: %s\n", options.Screenshot.c_str(),
                     reason.c_str());
    }
    if (options.Stats) {
        std::printf("frames: %ld fps: %.1f vertices: %u faces: %u\n", frames,
                    seconds > 0 ? frames / seconds : 0.0, SceneMesh.VertexCount, SceneMesh.FaceCount);
        std::fflush(stdout);
    }
    // Joins a reading thread still at work before the mesh and the platform go. The counts printed
    // above need the mesh, so freeing comes after them.
    ResetRunTimeOpen();
    FreeMesh();
    PlatformStop();
    return exitCode;
}
