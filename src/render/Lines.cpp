// Placeholder: replaced by the line primitives.
#include "render/Lines.h"
namespace quorvane {
uint32_t* LineTarget = nullptr;
uint32_t LineStride = 0;
uint32_t LineColour = 0x0000FF00;
void DrawRun(int32_t, int32_t, int32_t) {}
void DrawLine(int32_t, int32_t, int32_t, int32_t) {}
}  // namespace quorvane
