// Unshaded lines: button frames, markers, boxes, the profile panel, the
// control nets and draw mode 13. No depth, no blending, no clipping: the
// caller keeps both ends inside the target.
#pragma once
#include <cstdint>

namespace quorvane {

extern uint32_t* LineTarget;   // top-left pixel of the surface drawn into
extern uint32_t LineStride;    // pixels per row of that surface
extern uint32_t LineColour;    // always green, 0x0000FF00

// Row y from min(xa, xb) up to but not including max(xa, xb); one pixel when equal.
void DrawRun(int32_t xa, int32_t xb, int32_t y);
// The segment as one run per row.
void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Rectangle outline with DrawLine in the current line context; all four
// corners are set.
void DrawRect(int left, int top, int right, int bottom);

}  // namespace quorvane
