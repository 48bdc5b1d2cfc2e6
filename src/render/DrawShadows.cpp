// DrawShadows: every face's shadow triangle marks ShadowMask (the quick
// walk), then the marked pixels are darkened once, or the backdrop's kept
// colours copied in with them darkened; and ShadowPass, the whole of it.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "mesh/SceneMesh.h"
#include "render/ShadowParts.h"

namespace quorvane {

namespace {

// ShadowEdgeStep through a double division. The numerator is below 2^32 in
// size and the divisor below 2^16, so the rounded quotient lies within 2^-22
// of the exact one, while a quotient that is not whole lies at least 2^-16
// from every whole number: the truncation of the two is the same.
//
// An edge of fewer than ReciprocalRows rows multiplies by the rounded 1 / dy
// instead (0 for no rows): the product lies within |quotient| x 2^-52 < 2^-20
// of the exact quotient, and a quotient that is not whole now lies at least
// 1 / dy > 2^-10 from every whole number. Moving the product 2^-18 away
// from zero lifts a whole quotient clear of the rounding below it without
// carrying any other past a whole number, so the truncation is again the
// same (checked for every such dy and every column difference).
constexpr int32_t ReciprocalRows = 1024;
const std::array<double, ReciprocalRows> RowReciprocals = [] {
    std::array<double, ReciprocalRows> reciprocals{};
    for (int32_t d = 1; d < ReciprocalRows; ++d) {
        reciprocals[d] = 1.0 / d;
    }
    return reciprocals;
}();

inline Fixed16 ShadowEdgeStepFast(ShadowPoint from, ShadowPoint to) {
    const int32_t dy = int32_t{to.y} - from.y;
    const double numerator = static_cast<double>((int64_t{to.x} - from.x) * 65536);
    double quotient;
    if (static_cast<uint32_t>(dy) < static_cast<uint32_t>(ReciprocalRows)) {
        quotient = numerator * RowReciprocals[dy] + std::copysign(0x1p-18, numerator);
    } else {
        quotient = numerator / dy;
    }
    return static_cast<int32_t>(static_cast<uint64_t>(static_cast<int64_t>(quotient)));
}

// Sixteen 1s then sixteen 0s: from 16 - n on, n bytes of 1 and the rest 0.
alignas(16) constexpr uint8_t OnesThenZeros[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Mask bytes xa..xb - 1 of a row of width bytes set to 1, for
// 0 <= xa < xb <= width: a few stores that may overlap, never a byte
// outside the columns changed. A span of fewer than 16 columns that has 16
// bytes of its row from xa on takes them in one load, or and store.
[[gnu::always_inline]] inline void MarkColumns(uint8_t* row, int32_t xa, int32_t xb, int32_t width) {
    uint8_t* at = row + xa;
    const int32_t n = xb - xa;
    if (n < 16 && xa + 16 <= width) {
        __m128i* group = reinterpret_cast<__m128i*>(at);
        const __m128i ones = _mm_loadu_si128(reinterpret_cast<const __m128i*>(OnesThenZeros + 16 - n));
        _mm_storeu_si128(group, _mm_or_si128(_mm_loadu_si128(group), ones));
        return;
    }
    if (n >= 16) {
        const __m128i ones = _mm_set1_epi8(1);
        for (int32_t k = 0; k + 16 < n; k += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k), ones);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + n - 16), ones);
    } else if (n >= 8) {
        const uint64_t ones = 0x0101010101010101u;
        std::memcpy(at, &ones, sizeof(ones));
        std::memcpy(at + n - 8, &ones, sizeof(ones));
    } else if (n >= 4) {
        const uint32_t ones = 0x01010101u;
        std::memcpy(at, &ones, sizeof(ones));
        std::memcpy(at + n - 4, &ones, sizeof(ones));
    } else {
        at[0] = 1;
        at[n / 2] = 1;
        at[n - 1] = 1;
    }
}

// The rectangle a set of marks reached: rows top..bottom - 1, columns
// left..right - 1 (none while left >= right).
struct MarkedBox {
    int32_t top, bottom, left, right;
};

// The walk of WalkShadowTriangle marking ShadowMask (MarkColumns) in rows
// first..last - 1, the triangle's rows within 1..RenderHeight - 1 (first <
// last), for a triangle with a corner at a column >= 0. box.left and
// box.right grow to take in every byte marked. A frame of mode 0 walks every face here: the
// quotients come from ShadowEdgeStepFast and the row stage is only the
// clip and the marking.
[[gnu::always_inline]] inline void MarkShadowTriangle(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, int32_t first,
                                                      int32_t last, MarkedBox& box) {
    using Edge = ShadowEdge<ShadowEdgeStepFast>;
    const int32_t width = Layout.RenderWidth;
    SortCorners(p0, p1, p2);  // by y, equal rows in their order
    WalkRows<Edge>(p0, p1, p2, first, last,
                   [&](int32_t y, const Edge& longEdge, const Edge& shortEdge) __attribute__((always_inline)) {
                       int32_t xa, xb;
                       if (!ClippedColumns(longEdge.Column(), shortEdge.Column(), width, xa, xb)) {
                           return;
                       }
                       box.left = xa < box.left ? xa : box.left;
                       box.right = xb > box.right ? xb : box.right;
                       MarkColumns(Layout.ShadowMask + static_cast<size_t>(y) * width, xa, xb, width);
                   });
}

}  // namespace

void DrawShadows(RenderBand rows) {
    NoteShadowMaskWrite();
    ShadowMarks marks;
    DrawShadows(rows, marks);
}

void DrawShadows(RenderBand rows, ShadowMarks& marks, const BackdropRecord* backdrop) {
    DrawShadows(rows, marks, backdrop, FaceLists{});
}

bool ShadowFaceRows(uint32_t face, int32_t& first, int32_t& last) {
    const uint32_t* corners = SceneMesh.Faces[face].Corner;
    const uint32_t vertexCount = SceneMesh.VertexCount;
    if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount) {
        return false;
    }
    const ShadowPoint p0 = ShadowState.ShadowPoints[corners[0]];
    const ShadowPoint p1 = ShadowState.ShadowPoints[corners[1]];
    const ShadowPoint p2 = ShadowState.ShadowPoints[corners[2]];
    first = std::max<int32_t>(1, std::min({p0.y, p1.y, p2.y}));
    last = std::min<int32_t>(Layout.RenderHeight, std::max({p0.y, p1.y, p2.y})) - 1;
    return first <= last && !(p0.x < 0 && p1.x < 0 && p2.x < 0) && Layout.RenderWidth > 0;
}

void DrawShadows(RenderBand rows, ShadowMarks& marks, const BackdropRecord* backdrop, const FaceLists& faces) {
    // With the mask clear, a pixel ends darkened once exactly when some
    // shadow triangle covers it, whatever their order: first every triangle
    // marks its pixels, then the marked pixels are darkened in one pass.
    const Face* stored = SceneMesh.Faces;
    const uint32_t vertexCount = SceneMesh.VertexCount;
    const int32_t top = rows.bandTop > 1 ? rows.bandTop : 1;
    const int32_t bottom = rows.bandBottom < Layout.RenderHeight ? rows.bandBottom : int32_t{Layout.RenderHeight};
    MarkedBox box = {bottom, top, Layout.RenderWidth, 0};
    const auto markFace = [&](uint32_t f) {
        const uint32_t* corners = stored[f].Corner;
        // A face that names a vertex the object does not have casts nothing.
        if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount) {
            return;
        }
        const ShadowPoint p0 = ShadowState.ShadowPoints[corners[0]];
        const ShadowPoint p1 = ShadowState.ShadowPoints[corners[1]];
        const ShadowPoint p2 = ShadowState.ShadowPoints[corners[2]];
        // No row of the band between the highest and lowest corner: before
        // the sort, which orders only these rows.
        const int32_t first = std::max<int32_t>(top, std::min({p0.y, p1.y, p2.y}));
        const int32_t last = std::min<int32_t>(bottom, std::max({p0.y, p1.y, p2.y}));
        if (first >= last || (p0.x < 0 && p1.x < 0 && p2.x < 0)) {
            return;
        }
        box.top = first < box.top ? first : box.top;
        box.bottom = last > box.bottom ? last : box.bottom;
        MarkShadowTriangle(p0, p1, p2, first, last, box);
    };
    // A render area of no columns has nothing to mark.
    if (Layout.RenderWidth > 0 && faces.Bins == nullptr) {
        for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
            markFace(f);
        }
    } else if (Layout.RenderWidth > 0) {
        for (int bin = 0; bin < faces.Count; ++bin) {
            for (const uint32_t f : faces.Bins[bin].Faces) {
                markFace(f);
            }
        }
    }
    if (box.left >= box.right) {
        box = MarkedBox{top, top, 0, 0};
    }
    if (backdrop != nullptr) {
        CopyBackdrop(*backdrop, box.top, box.bottom, box.left, box.right, ShadowColour);
    } else {
        DarkenMarked(box.top, box.bottom, box.left, box.right, ShadowColour);
    }
    marks = ShadowMarks{Layout.ShadowMask, Layout.RenderWidth, Layout.RenderHeight, rows, ShadowMaskWriteCount(),
                        box.top, box.bottom, box.left, box.right};
}

void ShadowPass() {
    const RenderBand wholeArea = {0, Layout.RenderHeight};
    ShadowBackdrop(wholeArea);
    ClearShadowMask(wholeArea);
    if (!FitShadowPointTable(SceneMesh.VertexCount)) {
        return;
    }
    PrepareShadowPoints(0, SceneMesh.VertexCount);
    DrawShadows(wholeArea);
}

}  // namespace quorvane
