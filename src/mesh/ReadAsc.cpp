// Placeholder: replaced by the ASC reader.
#include "mesh/ReadAsc.h"
namespace quorvane {
bool CountAscMesh() { return false; }
void ReadAscMesh() {}
}  // namespace quorvane
