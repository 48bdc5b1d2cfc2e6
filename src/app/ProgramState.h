// The whole program's state back to what start-up leaves, for a given start.
#pragma once
#include <cstdint>

namespace quorvane {

// What start-up takes from outside the program's state: the screen size
// (PlatformScreenSize), --design-view, --seed and the object file.
struct ProgramStartRecord {
    int ScreenWidth = 0;   // the render area is ScreenWidth - 400 x ScreenHeight - 100
    int ScreenHeight = 0;
    bool DesignView = false;
    int32_t Seed = -1;     // 0..65535 as --seed; -1: none, the time-stamp counter seeds
    // The object file to open and build, as start-up does; null: no object
    // (the counts 0), for callers that build their own.
    const char* ObjectPath = nullptr;
};

// Puts every module back to its process-start state, freeing what each holds
// (the object and the one set aside, the file object, an open running in the
// background, the raw texture,
// the ASC text; the maps zero), then runs start-up's steps for start: the
// render buffers for the screen size, DesignView and the seed, the steps
// before the object, the object from start.ObjectPath (built for the
// "tex. mapp." state, the view fitted to it as FitViewToObject does), and
// the tables, maps and panel. Afterwards every record holds what it holds
// right after StartUp with the same inputs (the random numbers too, given a
// seed). False, with the program's state as a failed start-up leaves it,
// when the buffers cannot be had or the object file is refused (the message
// box is shown as at start-up).
//
// The platform is left alone: the window, the client image, the render
// area's place (set again here), the event script, the band workers and
// their count are set up once per process, outside start-up. So is the
// window title. Render's per-frame storage needs no reset: it is written
// before it is read in every frame, and its caches follow MapVersions,
// which only ever count up. Never while the band workers run.
bool ResetProgramState(const ProgramStartRecord& start);

}  // namespace quorvane
