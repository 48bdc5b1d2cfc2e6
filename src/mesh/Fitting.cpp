// Placeholder: replaced by fitting and normals.
#include "mesh/Fitting.h"
namespace quorvane {
void PrepareMesh() {}
void FitToUnitCube(Vec3*, uint32_t) {}
void ComputeFaceNormals() {}
void ComputeVertexNormals() {}
}  // namespace quorvane
