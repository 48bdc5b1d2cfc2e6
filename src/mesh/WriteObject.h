// Saving the object as shown: "object.asc" and "object.3ds".
#pragma once
#include <cstdint>

namespace quorvane {

void WriteAscObject();
void Write3dsObject();
// Decimal digits of value at out; returns the position after them.
char* FormatUnsigned(uint32_t value, char* out);
// A coordinate at out (a minus sign goes into out[-1]); returns the position after it.
char* FormatCoordinate(float value, char* out);

}  // namespace quorvane
