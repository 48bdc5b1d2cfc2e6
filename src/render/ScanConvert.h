// The scan conversion that every triangle filler shares: the corner sort,
// the band test, the edge walk in its two parts, the set-up of one span
// (ordering of its ends, per-pixel steps, left and right clip) and the depth
// test. A filler family adds only its attribute rule and its pixel.
//
// Private to src/render: the fillers and their tests include it.
//
// How a filler uses it:
//   1. Put its corners into ScanCorner<Value, N> records, attribute 0 being
//      the depth, then the family's own attributes (colours, coordinates).
//   2. Call ScanTriangle<Rule>(c0, c1, c2, band, row), where Rule says how
//      the attributes start, step and clip (FixedRule: all 24.8, the common
//      case) and row(y, endA, endB) is called once per row inside the band
//      with the two edge ends: endA from the long edge, endB from the short.
//   3. In the row routine, SetUpSpan<Rule>(y, endA, endB, band, span) orders
//      and clips the span; the family then draws span.x <= x < span.end,
//      attribute k of pixel x being span.a[k] + (x - span.x) steps, with
//      DepthTestStore deciding each pixel.
// A family whose attributes step otherwise derives its rule from FixedRule
// and hides what differs (EdgeStep, SpanStep, ClipAdvance), testing the
// attribute index it is given: GouraudRule in FillGouraud.cpp cuts its
// colours to whole numbers at the left clip; a rule with floating-point
// steps rounds them with NearestInt32.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "mesh/Buffers.h"
#include "render/DrawBand.h"

namespace quorvane {

using Fixed8 = int32_t;   // 24.8: the value times 256
using Fixed16 = int32_t;  // 16.16: the value times 65536

// Two's-complement arithmetic that wraps on purpose (signed overflow would be
// undefined): a long left clip or a wild corner may take a value round.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The 64-bit product of a and b, its low 32 bits.
inline int32_t WrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint64_t>(static_cast<int64_t>(a) * b));
}
inline Fixed8 ToFixed8(int32_t value) { return WrapMul(value, 256); }
// A 24.8 value to whole units, rounding toward minus infinity.
inline int32_t Fixed8Floor(Fixed8 value) { return value >> 8; }

// numerator / count truncated toward zero, for count > 0, wrapped to 32
// bits. (One 64-bit division: measured no slower here than a 32-bit one
// behind a range test, or than a shared floating-point reciprocal.)
inline int32_t TruncatedQuotient(int64_t numerator, int32_t count) {
    return static_cast<int32_t>(static_cast<uint64_t>(numerator / count));
}
// ((to - from) x 256) / count, truncated toward zero, for count > 0: the step
// of an attribute from one plain value to another over count rows or pixels.
// The difference is formed in 64 bits, so corners far apart do not wrap.
inline Fixed8 PlainStep(int32_t from, int32_t to, int32_t count) {
    return TruncatedQuotient((static_cast<int64_t>(to) - from) * 256, count);
}
// (to - from) / count, truncated toward zero, for 24.8 ends and count > 0.
inline Fixed8 FixedStep(Fixed8 from, Fixed8 to, int32_t count) {
    return TruncatedQuotient(static_cast<int64_t>(to) - from, count);
}

// The nearest 32-bit integer, ties to even; a non-finite value or one out of
// range gives INT32_MIN, as the processor's conversion does.
inline int32_t NearestInt32(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(std::nearbyint(value));
}

// Rows and depths of the render area.
inline uint32_t* FrameRow(int32_t y) { return FrameBuffer + static_cast<size_t>(y) * RenderWidth; }
inline int32_t* DepthRow(int32_t y) {
    return reinterpret_cast<int32_t*>(DepthBuffer) + static_cast<size_t>(y) * RenderWidth;
}

// The depth test of the integer fillers: true, with z stored, when z lies in
// front of the stored depth (signed 24.8, smaller is nearer). An equal depth
// fails, so of two faces at one depth the first drawn keeps the pixel.
inline bool DepthTestStore(int32_t* stored, Fixed8 z) {
    if (z < *stored) {
        *stored = z;
        return true;
    }
    return false;
}
// The same on a DepthBuffer element that holds a float (draw mode 10).
inline bool DepthTestStoreFloat(uint32_t* stored, float z) {
    if (z < std::bit_cast<float>(*stored)) {
        *stored = std::bit_cast<uint32_t>(z);
        return true;
    }
    return false;
}

// A corner as a filler hands it to the walk: pixel position and N attributes
// as plain values (attribute 0 is the depth).
template <typename Value, int N>
struct ScanCorner {
    int32_t x, y;
    Value a[N];
};

// One end of a row as the walk hands it to the row routine: the pixel column
// and the attributes as the edge carries them (24.8 under FixedRule).
template <typename Value, int N>
struct ScanEnd {
    int32_t x;
    Value a[N];
};

// One row ready to draw: pixels x <= column < end, attributes at column x
// and their per-pixel steps.
template <typename Value, int N>
struct ScanSpan {
    int32_t x;
    int32_t end;
    Value a[N];
    Value step[N];
};

// Calls f(0), f(1), ..., f(N - 1) with compile-time indices, so that a rule
// can treat its attributes differently at no cost per call.
template <int N, typename F>
inline void ForEachAttribute(F&& f) {
    [&]<int... I>(std::integer_sequence<int, I...>) {
        (f(std::integral_constant<int, I>{}), ...);
    }(std::make_integer_sequence<int, N>{});
}

// The rule of most attributes: plain integers at the corners, 24.8 along the
// edges and across the spans, fractions kept from the edges into the spans.
// A family with other needs derives from it and hides what differs; every
// function gets the attribute's index (constant after inlining).
struct FixedRule {
    using Value = int32_t;
    // Value at the start of an edge from a corner's plain value.
    static Fixed8 EdgeStart(int, int32_t corner) { return ToFixed8(corner); }
    // Per-row step along an edge of dy > 0 rows between two corner values.
    static Fixed8 EdgeStep(int, int32_t from, int32_t to, int32_t dy) { return PlainStep(from, to, dy); }
    // Per-pixel step across a span of dx > 0 pixels between its two ends.
    static Fixed8 SpanStep(int, Fixed8 left, Fixed8 right, int32_t dx) { return FixedStep(left, right, dx); }
    // The left end's value moved on by n > 0 clipped pixels.
    static Fixed8 ClipAdvance(int, Fixed8 value, Fixed8 step, int32_t n) { return WrapAdd(value, WrapMul(step, n)); }
    // One step, and rows steps at once (equal to rows single steps).
    static Fixed8 Advance(Fixed8 value, Fixed8 step) { return WrapAdd(value, step); }
    static Fixed8 AdvanceRows(Fixed8 value, Fixed8 step, int32_t rows) { return WrapAdd(value, WrapMul(step, rows)); }
};

// A float depth (draw mode 10): float at corners, edges and spans, stepped by
// float division. Repeated float additions are not a product, so rows are
// always stepped one at a time.
struct FloatDepthRule {
    using Value = float;
    static float EdgeStart(int, float corner) { return corner; }
    static float EdgeStep(int, float from, float to, int32_t dy) { return (to - from) / static_cast<float>(dy); }
    static float SpanStep(int, float left, float right, int32_t dx) { return (right - left) / static_cast<float>(dx); }
    static float ClipAdvance(int, float value, float step, int32_t n) { return value + step * static_cast<float>(n); }
    static float Advance(float value, float step) { return value + step; }
    static float AdvanceRows(float value, float step, int32_t rows) {
        for (int32_t k = 0; k < rows; ++k) {
            value += step;
        }
        return value;
    }
};

// Sorts the corners by y, ascending. Corners with equal y are never swapped
// and keep their given order (a stable sort of three).
template <typename Corner>
inline void SortCorners(Corner& c0, Corner& c1, Corner& c2) {
    for (;;) {
        if (c0.y > c1.y) {
            std::swap(c0, c1);
        }
        if (c1.y > c2.y) {
            std::swap(c1, c2);
            continue;
        }
        return;
    }
}

// True when none of the rows y0..y2 - 1 that the walk visits lies in the
// band (y0 <= y2 after the sort). Testing rows rather than corners keeps a
// large triangle that crosses a band with all its corners outside it.
inline bool TriangleMissesBand(int32_t y0, int32_t y2, RenderBand band) {
    return y0 >= band.bandBottom || y2 <= band.bandTop || y0 == y2;
}

// An edge of the walk: column and attributes at the current row, and their
// per-row steps (all 0 for an edge of no rows).
template <typename Rule, int N>
struct ScanEdge {
    using Value = typename Rule::Value;
    Fixed8 x;
    Fixed8 xStep;
    Value a[N];
    Value step[N];

    void Start(const ScanCorner<Value, N>& from, const ScanCorner<Value, N>& to) {
        const int32_t dy = to.y - from.y;
        x = ToFixed8(from.x);
        xStep = dy == 0 ? 0 : PlainStep(from.x, to.x, dy);
        ForEachAttribute<N>([&](int k) {
            a[k] = Rule::EdgeStart(k, from.a[k]);
            step[k] = dy == 0 ? Value{} : Rule::EdgeStep(k, from.a[k], to.a[k], dy);
        });
    }
    // Restarts the values at a corner, keeping the steps.
    void Restart(const ScanCorner<Value, N>& at) {
        x = ToFixed8(at.x);
        ForEachAttribute<N>([&](int k) { a[k] = Rule::EdgeStart(k, at.a[k]); });
    }
    void Step() {
        x = WrapAdd(x, xStep);
        ForEachAttribute<N>([&](int k) { a[k] = Rule::Advance(a[k], step[k]); });
    }
    void StepRows(int32_t rows) {
        if (rows <= 0) {
            return;
        }
        x = WrapAdd(x, WrapMul(xStep, rows));
        ForEachAttribute<N>([&](int k) { a[k] = Rule::AdvanceRows(a[k], step[k], rows); });
    }
    // The end handed to the row routine: the column as a pixel.
    ScanEnd<Value, N> End() const {
        ScanEnd<Value, N> end;
        end.x = Fixed8Floor(x);
        ForEachAttribute<N>([&](int k) { end.a[k] = a[k]; });
        return end;
    }
};

// The edge walk of a sorted triangle (y0 <= y1 <= y2): the long edge 0-2 and
// the short edge 0-1 from corner 0 for rows y0..y1 - 1, then the short edge
// restarted at corner 1 with the steps of edge 1-2 for rows y1..y2 - 1. Row
// y2 is never visited. Only rows inside the band reach row(y, long, short);
// the rows above it are stepped over, which gives the values that stepping
// row by row would.
template <typename Rule, int N, typename Row>
inline void WalkTriangle(const ScanCorner<typename Rule::Value, N>& c0, const ScanCorner<typename Rule::Value, N>& c1,
                         const ScanCorner<typename Rule::Value, N>& c2, RenderBand band, Row&& row) {
    ScanEdge<Rule, N> longEdge;
    ScanEdge<Rule, N> shortEdge;
    longEdge.Start(c0, c2);
    shortEdge.Start(c0, c1);
    const int32_t first = c0.y > band.bandTop ? c0.y : band.bandTop;
    const int32_t last = c2.y < band.bandBottom ? c2.y : band.bandBottom;  // exclusive

    // Upper part.
    int32_t y = first;
    const int32_t upperEnd = c1.y < last ? c1.y : last;
    if (y < upperEnd) {
        longEdge.StepRows(y - c0.y);
        shortEdge.StepRows(y - c0.y);
        for (; y < upperEnd; ++y) {
            row(y, longEdge.End(), shortEdge.End());
            longEdge.Step();
            shortEdge.Step();
        }
    } else {
        y = c0.y;  // the long edge has not moved yet
    }

    // Lower part.
    const int32_t lowerStart = c1.y > first ? c1.y : first;
    if (lowerStart >= last) {
        return;
    }
    longEdge.StepRows(lowerStart - y);
    shortEdge.Start(c1, c2);
    shortEdge.StepRows(lowerStart - c1.y);
    for (y = lowerStart; y < last; ++y) {
        row(y, longEdge.End(), shortEdge.End());
        longEdge.Step();
        shortEdge.Step();
    }
}

// Sort, band test and edge walk in one: what every banded filler does.
template <typename Rule, int N, typename Row>
inline void ScanTriangle(ScanCorner<typename Rule::Value, N> c0, ScanCorner<typename Rule::Value, N> c1,
                         ScanCorner<typename Rule::Value, N> c2, RenderBand band, Row&& row) {
    SortCorners(c0, c1, c2);
    if (TriangleMissesBand(c0.y, c2.y, band)) {
        return;
    }
    WalkTriangle<Rule, N>(c0, c1, c2, band, row);
}

// The set-up of one row from its two ends: nothing for a row outside the
// band, for equal columns, or for a span wholly left or right of the render
// area; otherwise the ends are ordered, the per-pixel steps formed, the left
// end clipped to column 0 (every attribute moved on with it) and the right
// end to RenderWidth. The right end is exclusive. Returns false when nothing
// is to be drawn.
template <typename Rule, int N>
inline bool SetUpSpan(int32_t y, const ScanEnd<typename Rule::Value, N>& endA,
                      const ScanEnd<typename Rule::Value, N>& endB, RenderBand band,
                      ScanSpan<typename Rule::Value, N>& span) {
    // Rows outside the render area are refused too, whatever band a caller
    // passes (the bands of the program always lie inside it).
    if (y < band.bandTop || y > band.bandBottom - 1 || y < 0 || y >= RenderHeight || endA.x == endB.x) {
        return false;
    }
    const bool swapped = endA.x > endB.x;
    const ScanEnd<typename Rule::Value, N>& left = swapped ? endB : endA;
    const ScanEnd<typename Rule::Value, N>& right = swapped ? endA : endB;
    const int32_t width = RenderWidth;
    if (left.x >= width || right.x <= 0) {
        return false;
    }
    const int32_t dx = right.x - left.x;
    ForEachAttribute<N>([&](int k) {
        span.step[k] = Rule::SpanStep(k, left.a[k], right.a[k], dx);
        span.a[k] = left.a[k];
    });
    span.x = left.x;
    if (left.x < 0) {
        const int32_t n = -left.x;
        ForEachAttribute<N>([&](int k) { span.a[k] = Rule::ClipAdvance(k, span.a[k], span.step[k], n); });
        span.x = 0;
    }
    span.end = right.x > width ? width : right.x;
    return true;
}

}  // namespace quorvane
