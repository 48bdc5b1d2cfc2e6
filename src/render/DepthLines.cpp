#include "render/DepthLines.h"

#include <algorithm>
#include <cstdlib>

#include "render/ScanConvert.h"
#include "render/TableLookups.h"

namespace quorvane {

namespace {

// One end of a line: pixel position and N plain attributes (depth first).
template <int N>
struct LineEnd {
    int32_t x, y;
    int32_t a[N];
};

inline bool InsideArea(int32_t x, int32_t y) { return x >= 0 && x < Layout.RenderWidth && y >= 0 && y < Layout.RenderHeight; }

// The stepping shared by both lines. Every case is one loop: the column and
// the row advance by ((end - start) x 256) / n each, which is a whole pixel
// (or 0) on the major axis and the minor-axis step of a sloped line, and
// each attribute by its own such step. pixel(index, attributes) is called
// for the pixels that pass the depth test.
// Only the pixels in the rows of band are tested and drawn; a line whose
// rows all lie outside it is passed over before any set-up (every pixel's
// row lies between the rows of the two ends).
template <int N, typename Pixel>
void DrawDepthLine(const LineEnd<N>& first, const LineEnd<N>& second, RenderBand band, Pixel&& pixel) {
    if (!InsideArea(first.x, first.y) || !InsideArea(second.x, second.y)) {
        return;
    }
    if (std::max(first.y, second.y) < band.bandTop || std::min(first.y, second.y) >= band.bandBottom) {
        return;
    }
    const int32_t dx = second.x - first.x;
    const int32_t dy = second.y - first.y;
    const int32_t adx = std::abs(dx);
    const int32_t ady = std::abs(dy);
    // Vertical and steep lines run down from the upper end; horizontal,
    // diagonal and shallow ones run right from the left end.
    const bool upright = dx == 0 || (dy != 0 && adx < ady);
    const bool fromFirst = upright ? dy > 0 : dx > 0;
    const LineEnd<N>& start = fromFirst ? first : second;
    const LineEnd<N>& end = fromFirst ? second : first;
    const int32_t n = upright ? ady : adx;
    if (n == 0) {
        return;
    }
    Fixed8 x = ToFixed8(start.x);
    Fixed8 y = ToFixed8(start.y);
    const Fixed8 xStep = PlainStep(start.x, end.x, n);
    const Fixed8 yStep = PlainStep(start.y, end.y, n);
    Fixed8 a[N];
    Fixed8 step[N];
    for (int k = 0; k < N; ++k) {
        a[k] = ToFixed8(start.a[k]);
        step[k] = PlainStep(start.a[k], end.a[k], n);
    }
    // The rows move one way along the line (y stays far from wrapping: both
    // ends are inside the area). The steps before the band are passed over
    // at once, k steps of WrapAdd being one of k times the step, from a
    // step count that is never past the first in the band; the walk ends
    // once the rows have left the band.
    const int32_t y0 = Fixed8Floor(y);
    int64_t before = 0;
    if (yStep > 0 && y0 < band.bandTop) {
        before = (int64_t{band.bandTop} * 256 - y) / yStep - 1;
    } else if (yStep < 0 && y0 >= band.bandBottom) {
        before = (y - int64_t{band.bandBottom} * 256) / -int64_t{yStep} - 1;
    }
    const int32_t skipped = static_cast<int32_t>(std::clamp<int64_t>(before, 0, n));
    x = WrapAdd(x, WrapMul(xStep, skipped));
    y = WrapAdd(y, WrapMul(yStep, skipped));
    for (int k = 0; k < N; ++k) {
        a[k] = WrapAdd(a[k], WrapMul(step[k], skipped));
    }
    int32_t* depths = reinterpret_cast<int32_t*>(Layout.DepthBuffer);
    const size_t width = Layout.RenderWidth;
    for (int32_t k = skipped; k < n; ++k) {
        const int32_t row = Fixed8Floor(y);
        if (yStep >= 0 ? row >= band.bandBottom : row < band.bandTop) {
            break;
        }
        const size_t index = static_cast<size_t>(row) * width + static_cast<size_t>(Fixed8Floor(x));
        if (row >= band.bandTop && row < band.bandBottom && DepthTestStore(depths + index, a[0])) {
            pixel(index, a);
        }
        x = WrapAdd(x, xStep);
        y = WrapAdd(y, yStep);
        for (int j = 0; j < N; ++j) {
            a[j] = WrapAdd(a[j], step[j]);
        }
    }
}

inline uint32_t ComponentByte(Fixed8 accumulator) {
    return static_cast<uint32_t>(std::clamp(Fixed8Floor(accumulator), 0, 255));
}

}  // namespace

void DrawLineGouraud(const GouraudCorner& a, const GouraudCorner& b) {
    DrawLineGouraud(a, b, RenderBand{0, Layout.RenderHeight});
}

void DrawLineTextured(const TexturedCorner& a, const TexturedCorner& b, const uint32_t* table) {
    DrawLineTextured(a, b, table, RenderBand{0, Layout.RenderHeight});
}

void DrawLineGouraud(const GouraudCorner& a, const GouraudCorner& b, RenderBand band) {
    const auto end = [](const GouraudCorner& p) { return LineEnd<4>{p.x, p.y, {p.z, p.c1, p.c2, p.c3}}; };
    DrawDepthLine(end(a), end(b), band, [](size_t index, const Fixed8* v) {
        Layout.FrameBuffer[index] = ComponentByte(v[1]) | ComponentByte(v[2]) << 8 | ComponentByte(v[3]) << 16;
    });
}

void DrawLineTextured(const TexturedCorner& a, const TexturedCorner& b, const uint32_t* table, RenderBand band) {
    const auto end = [](const TexturedCorner& p) { return LineEnd<3>{p.x, p.y, {p.z, p.u, p.v}}; };
    DrawDepthLine(end(a), end(b), band,
                  [table](size_t index, const Fixed8* v) { Layout.FrameBuffer[index] = table[TableIndex(v[1], v[2])]; });
}

}  // namespace quorvane
