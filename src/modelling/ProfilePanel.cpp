// Placeholder: the profile panel's storage; its drawing comes with the swept surfaces.
#include "modelling/ProfilePanel.h"
namespace quorvane {
ProfilePoint ProfilePoints[8] = {};
ProfilePoint AxisPoints[2] = {{15, 15}, {30, 30}};
Vec3 AxisEnds[2] = {};
Vec3 ProfileCurve[2 * CurveSteps + 1] = {};
uint32_t ProfileCurveCount = 0;
uint8_t CurrentSegment = 0;
SegmentAngle SegmentAngles[2] = {};
uint8_t SegmentDrag = 0;
uint32_t ProfilePointDrag = 0;
uint32_t ProfilePointIndex = 0;
void DrawProfile() {}
void DrawProfileMarker(uint16_t, uint16_t, uint8_t) {}
void EvaluateProfileSegment(Vec3, Vec3, Vec3, Vec3) {}
}  // namespace quorvane
