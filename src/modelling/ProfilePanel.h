// The profile panel: two cubic Bezier segments and an axis, edited with the mouse.
#pragma once
#include <cstdint>

#include "maths/VecMath.h"

namespace quorvane {

struct ProfilePoint {
    uint16_t x, y;
};

struct SegmentAngle {
    uint32_t TurnZ;  // steps of 1/256 turn, 0..255
    uint32_t TurnY;
};

constexpr int CurveSteps = 24;

// The profile panel's state.
struct ProfileStateRecord {
    ProfilePoint ProfilePoints[8] = {};                // points 0..3 segment 0, 4..7 segment 1
    ProfilePoint AxisPoints[2] = {{15, 15}, {30, 30}};  // A (index 253) and B (index 254)
    Vec3 AxisEnds[2] = {};
    Vec3 ProfileCurve[2 * CurveSteps + 1] = {};  // the record after the last stays zero
    uint32_t ProfileCurveCount = 0;
    uint8_t CurrentSegment = 0;
    SegmentAngle SegmentAngles[2] = {};

    // Drag state of the window procedure.
    uint8_t SegmentDrag = 0;
    uint32_t ProfilePointDrag = 0;
    uint32_t ProfilePointIndex = 0;
};
extern ProfileStateRecord ProfileState;

// The point whose marker covers panel pixel (px, py); false for any other pixel.
bool ProfilePointAt(int px, int py, uint32_t& index);
// Redraws ProfileBitmap and recomputes AxisEnds, ProfileCurve and ProfileCurveCount.
void DrawProfile();
// The 5 x 5 marker of point index i, left of the point.
void DrawProfileMarker(uint16_t x, uint16_t y, uint8_t index);
// Appends CurveSteps points of one segment to ProfileCurve and plots them.
void EvaluateProfileSegment(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3);
// Seeds the random generator and places the eight random start points of the profile.
void RandomProfilePoints();

// The profile panel's state as at process start: the points at 0 (start-up's
// RandomProfilePoints places them), the axis at its start points, no curve,
// segment 0, both segments unturned, no drag.
void ResetProfilePanel();

}  // namespace quorvane
