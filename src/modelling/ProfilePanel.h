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
// CurrentSegment becomes the other segment ("cur segm." pressed).
void SwitchCurrentSegment();
// Both SegmentAngles back to (0, 0).
void ResetSegmentAngles();
// The current segment's SegmentAngles become (turnZ, turnY), each modulo 256.
void TurnCurrentSegment(uint32_t turnZ, uint32_t turnY);
// A press on the profile panel's point index (ProfilePointAt): it follows the
// mouse until EndProfileDrags (ProfilePointIndex, ProfilePointDrag 1).
void StartProfilePointDrag(uint32_t index);
// A press beside the profile panel: the mouse turns the current segment
// until EndProfileDrags (SegmentDrag 1).
void StartSegmentDrag();
// The point of the point drag moves to panel pixel point: one of the eight
// ProfilePoints (index 0..7) or an AxisPoint (ProfileAxisIndex, + 1); any
// other index changes nothing. Reads ProfilePointIndex only.
void MoveDraggedProfilePoint(ProfilePoint point);
// Index of axis point A in the profile panel's markers; B is the next one.
constexpr uint32_t ProfileAxisIndex = 253;
// The left button went up: SegmentDrag and ProfilePointDrag become 0.
void EndProfileDrags();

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
