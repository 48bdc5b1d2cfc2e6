#include "app/FrameLoop.h"

#include <gtest/gtest.h>

#include "mesh/Buffers.h"
#include "panel/ButtonTable.h"
#include "app/WindowProc.h"
#include "app/Extras.h"
#include "app/ProgramState.h"
#include "platform/Platform.h"
#include "support/HeadlessStart.h"

using namespace quorvane;

namespace {

// The paced loop's clock turns the object at the designed loop's speed, in
// whole steps, whatever the frame times.
TEST(SpinClock, WholeStepsAtTheDesignedLoopsSpeed) {
    SpinClockRecord clock;
    EXPECT_EQ(SpinStepsDue(clock, 100.0), 0);  // started now
    // A second of a 60 Hz display: 6 or 7 steps a frame, 375 in all.
    int total = 0;
    for (int frame = 1; frame <= 60; ++frame) {
        const int steps = SpinStepsDue(clock, 100.0 + frame / 60.0);
        EXPECT_GE(steps, 6);
        EXPECT_LE(steps, 7);
        total += steps;
    }
    EXPECT_NEAR(total, SpinStepsPerSecond, 1);
    // Frames far faster than that take no step in some, the remainder kept.
    total = 0;
    for (int frame = 1; frame <= 2000; ++frame) {
        total += SpinStepsDue(clock, 101.0 + frame / 2000.0);
    }
    EXPECT_NEAR(total, SpinStepsPerSecond, 1);
    // A long gap (a dialog was open) counts as SpinLongestGap.
    const int gap = SpinStepsDue(clock, 500.0);
    EXPECT_NEAR(gap, SpinLongestGap * SpinStepsPerSecond, 1);
    // A clock that runs back, or one stopped, starts again with no step.
    EXPECT_EQ(SpinStepsDue(clock, 400.0), 0);
    clock.Running = false;
    EXPECT_EQ(SpinStepsDue(clock, 600.0), 0);
    EXPECT_EQ(SpinStepsDue(clock, 600.1), 37);
}

// What keeps the paced loop drawing without input: the spin, motion blur
// until a change has faded, a notice in the strip.
TEST(PictureMoving, OnlyWhileSomethingChangesThePicture) {
    ASSERT_TRUE(StartHeadlessProgram(1200, 240));  // "run", blur "off"
    EXPECT_TRUE(PictureMoving());
    for (const auto& [button, state] : {std::pair{ButtonRunStop, 0}, {ButtonEditMesh, 1}, {ButtonRotary, 3}}) {
        ResetPanelButtons();
        Buttons.PanelButtons[button].State = static_cast<uint8_t>(state);
        EXPECT_FALSE(PictureMoving()) << button;
    }
    ResetPanelButtons();
    Drags.OrbitDrag.Active = 1;
    EXPECT_FALSE(PictureMoving()) << "a left drag turns the object";
    Drags.OrbitDrag.Active = 0;

    // Stopped, motion blur on: frames go on until a change has faded.
    Buttons.PanelButtons[ButtonRunStop].State = 0;
    Buttons.PanelButtons[ButtonMotionBlur].State = 0;
    NoteDrawnFrame(true);
    for (int frame = 1; frame < BlurFadeFrames; ++frame) {
        EXPECT_TRUE(PictureMoving()) << frame;
        NoteDrawnFrame(false);
    }
    EXPECT_FALSE(PictureMoving());
    Buttons.PanelButtons[ButtonMotionBlur].State = 1;

    // A notice, until the frame that takes it away from the strip.
    ShowNotice("saved quorvane-0001.png");
    EXPECT_TRUE(PictureMoving());
    DrawStripTexts(10.0);
    EXPECT_TRUE(PictureMoving());
    DrawStripTexts(10.0 + NoticeSeconds + 0.1);
    EXPECT_FALSE(PictureMoving());
    PlatformStop();
}

}  // namespace
