#include "render/Lines.h"

#include <cstddef>

namespace quorvane {

void DrawRun(const LineTarget& target, int32_t xa, int32_t xb, int32_t y) {
    int32_t left = xa < xb ? xa : xb;
    int32_t right = xa < xb ? xb : xa;
    if (left == right) {
        right = left + 1;  // a run of no length still draws its pixel
    }
    uint32_t* row = target.Pixels + static_cast<ptrdiff_t>(y) * target.Stride;
    const uint32_t colour = target.Colour;
    for (int32_t x = left; x < right; ++x) {
        row[x] = colour;
    }
}

void DrawLine(const LineTarget& given, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // A copy of our own: the pixels are 32-bit words like the target's stride
    // and colour, so a store through the pointer could change a field the
    // caller's record holds, and each row would read them again.
    const LineTarget target = given;
    if (y0 == y1) {
        DrawRun(target, x0, x1, y0);
        return;
    }
    const bool firstOnTop = y0 < y1;
    const int32_t xt = firstOnTop ? x0 : x1;
    const int32_t yt = firstOnTop ? y0 : y1;
    const int32_t xb = firstOnTop ? x1 : x0;
    const int32_t yb = firstOnTop ? y1 : y0;
    const int32_t rows = yb - yt + 1;
    // 16.16 column per row. The start sits just under half a pixel
    // (0x7FFF) so that the runs split the columns evenly between the rows.
    const int64_t step64 = (static_cast<int64_t>(xb) - xt) * 65536 / rows;
    const uint32_t step = static_cast<uint32_t>(step64);
    uint32_t a = static_cast<uint32_t>(xt) * 65536u + 0x7FFFu;
    for (int32_t y = yt; y <= yb; ++y) {
        const uint32_t next = a + step;
        DrawRun(target, static_cast<int32_t>(a) >> 16, static_cast<int32_t>(next) >> 16, y);
        a = next;
    }
}

void DrawRect(const LineTarget& target, int left, int top, int right, int bottom) {
    // The vertical segments include both their ends, so every corner is set
    // although the horizontal ones omit their right-most pixel.
    DrawLine(target, right, bottom, left, bottom);
    DrawLine(target, right, bottom, right, top);
    DrawLine(target, right, top, left, top);
    DrawLine(target, left, bottom, left, top);
}

}  // namespace quorvane
