// Placeholder: replaced by the teaset.
#include "modelling/Teaset.h"
namespace quorvane {
BezierSet SelectedSet = {};
Vec3 ViewControlPoints[306] = {};
void ConvertTeasetIndices() {}
void BuildBezierSet(int) {}
void WeldVertices(float) {}
void DrawControlNet(const uint16_t*, const Vec3*) {}
void DrawControlPointMarkers(const uint16_t*, uint16_t, const Vec3*) {}
}  // namespace quorvane
