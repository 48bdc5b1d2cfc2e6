// Placeholder: replaced by the object writers.
#include "mesh/WriteObject.h"
namespace quorvane {
void WriteAscObject() {}
void Write3dsObject() {}
char* FormatUnsigned(uint32_t, char* out) { return out; }
char* FormatCoordinate(float, char* out) { return out; }
}  // namespace quorvane
