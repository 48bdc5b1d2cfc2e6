// A headless program as after start-up, for the tests of the top layer:
// the headless back-end, then ResetProgramState for a screen size with the
// fixed seed 0 and no object.
#pragma once
#include <gtest/gtest.h>

#include "app/ProgramState.h"
#include "platform/Platform.h"

namespace quorvane {

// The window comes before the start (as in the program: start-up presents
// the panel into it) when windowFirst, else after it (a client image of the
// background only). Fails the calling test's assertion when a step fails.
inline ::testing::AssertionResult StartHeadlessProgram(int screenWidth, int screenHeight, bool windowFirst = true) {
    PlatformOptions options;
    options.Headless = true;
    if (!PlatformStart(options)) return ::testing::AssertionFailure() << "no headless platform";
    if (windowFirst && !PlatformCreateWindow(screenWidth, screenHeight + 30)) {
        return ::testing::AssertionFailure() << "no window";
    }
    ProgramStartRecord start;
    start.ScreenWidth = screenWidth;
    start.ScreenHeight = screenHeight;
    start.Seed = 0;
    if (!ResetProgramState(start)) return ::testing::AssertionFailure() << "ResetProgramState failed";
    if (!windowFirst && !PlatformCreateWindow(screenWidth, screenHeight + 30)) {
        return ::testing::AssertionFailure() << "no window";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quorvane
