// The action of each button, run after the message that activated it.
#pragma once
#include <cstdint>

namespace quorvane {

// Action ids: the ActionId of each button.
enum ActionIdentifier : uint16_t {
    ActionNone = 0,
    ActionRotary,
    ActionMotionBlur,
    ActionZoomIn,
    ActionZoomOut,
    ActionTexMapping,
    ActionRandomLight,
    ActionDrawMode,
    ActionBumps,
    ActionTexture,
    ActionSaveObject,
    ActionRunStop,
    ActionCurrentSegment,
    ActionDisplace,
    ActionTriangulate,
    ActionCurrentObject,
    ActionRandomShadow,
    ActionEditMesh,
    ActionSetArea,
    ActionSetColour,
    ActionDisplaceFactor,
    ActionBezier,
    ActionApproxTolerance,
    ActionDerives,
};

// The 32-bit floats the zoom actions multiply Zoom by.
constexpr float ZoomInFactor = 1.2f;   // 1.2000000477
constexpr float ZoomOutFactor = 0.8f;  // 0.8000000119

// The zoom steps stay within 1/64 to 4096 times the start zoom (half the
// render area's height, at most 8142 pixels per unit): a step that would
// leave that range is not taken. The largest zoom is below 2^25, so a fitted
// vertex (within about sqrt(3) of the centre) lands within 2^26 pixels of
// it. Every coordinate formed from it then stays finite: the screen
// position, its square in the spot light's normalisation, and the shadow
// point (at most twice as far out), which also stays inside the 32-bit
// integer its rounding gives before it saturates to 16 bits. The fillers
// and lines take 16-bit positions, to which anything farther saturates
// whatever the zoom. The saved coordinates are below 2^31, whose integer
// part the text gives exactly. The smallest zoom keeps the view matrix,
// whose determinant is the zoom cubed, far from a float's underflow.
constexpr float ZoomMinimumScale = 1.0f / 64.0f;
constexpr float ZoomMaximumScale = 4096.0f;

// Carries out the action of PendingAction with the button's new state, then
// resets PendingAction to 0. Before start-up has finished (StartUpDone false)
// nothing is carried out, as there is no object or map to act on yet.
void RunPendingAction();

// "cur object": builds the object of its state ("file" copies the file
// object, the one built when the file was opened; "hrt", "tetr" the built-in
// objects; "r.s.", "pipe", "r.sp" the swept surfaces from the profile), then
// PrepareMesh. A file object whose arrays cannot be had leaves the shown one
// and says why (RebuildObjectFromFile).
void SelectCurrentObject();
// Redraws the profile and rebuilds the swept surface of "cur object":
// "pipe" BuildPipe, "r.sp" BuildPipeRevolution, any other BuildRevolution.
void RebuildSweptSurface();

}  // namespace quorvane
