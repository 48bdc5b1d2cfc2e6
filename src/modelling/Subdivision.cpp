// Placeholder: replaced by subdivision and displacement.
#include "modelling/Subdivision.h"
namespace quorvane {
uint32_t TexKeyColour = 0x00FFFFFF;
int32_t DisplaceFactor = 5800;
void SubdivideMesh() {}
void DisplaceMesh() {}
}  // namespace quorvane
