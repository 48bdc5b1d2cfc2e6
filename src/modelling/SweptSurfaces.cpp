// Placeholder: replaced by the swept surfaces.
#include "modelling/SweptSurfaces.h"
namespace quorvane {
uint32_t HalfVertexCount = 0;
void SegmentBox() {}
void BuildRevolution() {}
void BuildPipe() {}
void BuildPipeRevolution() {}
Mat3 AxisAngleMatrix(Vec3, float, float) { return {}; }
}  // namespace quorvane
