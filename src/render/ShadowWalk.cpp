// The shadow triangles drawn directly: the walk in 16.16 columns, and the
// span that darkens unmarked pixels and marks them (ShadowSpan,
// FillShadowTriangle).
#include <immintrin.h>

#include <cstring>

#include "render/ShadowParts.h"

namespace quorvane {

namespace {

// (x_to - x_from) x 65536 / (y_to - y_from), truncated toward zero, 0 for an
// edge of no rows. Corners that lie more than 32767 apart would overflow a
// 32-bit product: the quotient is formed in 64 bits and wrapped instead.
Fixed16 ShadowEdgeStep(ShadowPoint from, ShadowPoint to) {
    const int64_t dy = int64_t{to.y} - from.y;
    if (dy == 0) {
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint64_t>((int64_t{to.x} - from.x) * 65536 / dy));
}

// ShadowSpan on a row y inside the render area.
[[gnu::always_inline]] inline void DarkenRow(int32_t y, int32_t xa, int32_t xb, uint32_t colour) {
    const int32_t width = Layout.RenderWidth;
    if (!ClippedColumns(xa, xb, width, xa, xb)) {
        return;
    }
    const size_t row = static_cast<size_t>(y) * Layout.RenderWidth;
    uint32_t* pixels = Layout.FrameBuffer + row;
    uint8_t* mask = Layout.ShadowMask + row;
    // Four pixels a group: those whose mask byte is 0 lose the colour (the
    // saturating byte subtraction is the floor at 0) and get mask 1. The
    // last group may reach past the span up to the end of the row; there it
    // changes nothing (the lanes past the span are left out), and the row
    // belongs to one thread.
    const __m128i darken = _mm_set1_epi32(static_cast<int32_t>(colour));
    for (int32_t x = xa; x < xb; x += 4) {
        const int32_t left = xb - x;
        if (left < 4 && x + 4 > width) {
            for (; x < xb; ++x) {
                if (mask[x] == 0) {
                    pixels[x] = SubtractBytes(pixels[x], colour);
                    mask[x] = 1;
                }
            }
            return;
        }
        uint32_t marks;
        std::memcpy(&marks, mask + x, sizeof(marks));
        const __m128i marked = _mm_cvtsi32_si128(static_cast<int32_t>(marks));
        // The bytes of the span that are 0 (the lanes past the span left out).
        const __m128i inSpan = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(left < 4 ? left : 4)),
                                              _mm_setr_epi8(0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4));
        const __m128i unmarked = _mm_and_si128(_mm_cmpeq_epi8(marked, _mm_setzero_si128()), inSpan);
        if ((_mm_movemask_epi8(unmarked) & 0xF) == 0) {
            continue;  // all darkened already
        }
        __m128i* at = reinterpret_cast<__m128i*>(pixels + x);
        const __m128i old = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_blendv_epi8(old, _mm_subs_epu8(old, darken), _mm_cvtepi8_epi32(unmarked)));
        // 0 - (-1) = 1 where the byte was 0; the others stay.
        marks = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_sub_epi8(marked, unmarked)));
        std::memcpy(mask + x, &marks, sizeof(marks));
    }
}

// The walk of a shadow triangle over the rows of rows, row(y, xa, xb) for
// each, xa on the long edge. Only rows 1..H-1 are drawn.
template <typename Row>
void WalkShadowTriangle(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, RenderBand rows, Row&& row) {
    if ((p0.x < 0 && p1.x < 0 && p2.x < 0) || (p0.y < 0 && p1.y < 0 && p2.y < 0)) {
        return;
    }
    using Edge = ShadowEdge<ShadowEdgeStep>;
    const RenderBand drawn{rows.bandTop > 1 ? rows.bandTop : 1, rows.bandBottom};
    WalkTriangle<Edge>(p0, p1, p2, drawn, [&](int32_t y, const Edge& longEdge, const Edge& shortEdge) {
        row(y, longEdge.Column(), shortEdge.Column());
    });
}

}  // namespace

void ShadowSpanScalar(int32_t xa, int32_t xb, int32_t y, uint32_t colour) {
    if (y <= 0 || y >= Layout.RenderHeight || !ClippedColumns(xa, xb, Layout.RenderWidth, xa, xb)) {
        return;
    }
    const size_t row = static_cast<size_t>(y) * Layout.RenderWidth;
    uint32_t* pixels = Layout.FrameBuffer + row;
    uint8_t* mask = Layout.ShadowMask + row;
    for (int32_t x = xa; x < xb; ++x) {
        if (mask[x] == 0) {
            pixels[x] = SubtractBytes(pixels[x], colour);
            mask[x] = 1;
        }
    }
}

void ShadowSpan(int32_t xa, int32_t xb, int32_t y, uint32_t colour) {
    NoteShadowMaskWrite();
    if (y <= 0 || y >= Layout.RenderHeight) {
        return;
    }
    DarkenRow(y, xa, xb, colour);
}

void FillShadowTriangleRows(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, uint32_t colour, RenderBand rows) {
    NoteShadowMaskWrite();
    WalkShadowTriangle(p0, p1, p2, rows,
                       [colour](int32_t y, int32_t xa, int32_t xb) { DarkenRow(y, xa, xb, colour); });
}

void FillShadowTriangle(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, uint32_t colour) {
    FillShadowTriangleRows(p0, p1, p2, colour, RenderBand{0, Layout.RenderHeight});
}

}  // namespace quorvane
