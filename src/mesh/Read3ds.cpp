// Placeholder: replaced by the 3DS reader.
#include "mesh/Read3ds.h"
namespace quorvane {
bool Count3dsMesh() { return false; }
void Read3dsMesh() {}
}  // namespace quorvane
