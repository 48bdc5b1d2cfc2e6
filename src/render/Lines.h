// Unshaded lines: button frames, markers, boxes, the profile panel, the
// control nets and draw mode 13. No depth, no blending, no clipping: the
// caller keeps both ends inside the target.
#pragma once
#include <cstdint>

namespace quorvane {

// The surface a line is drawn into, and its colour.
struct LineTarget {
    uint32_t* Pixels = nullptr;    // top-left pixel of the surface
    uint32_t Stride = 0;           // pixels per row of that surface
    uint32_t Colour = 0x0000FF00;  // green unless a caller says otherwise
};

// Row y from min(xa, xb) up to but not including max(xa, xb); one pixel when equal.
void DrawRun(const LineTarget& target, int32_t xa, int32_t xb, int32_t y);
// The segment as one run per row.
void DrawLine(const LineTarget& target, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Rectangle outline with DrawLine on target; all four corners are set.
void DrawRect(const LineTarget& target, int left, int top, int right, int bottom);

}  // namespace quorvane
