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
#include <immintrin.h>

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


// ---------------------------------------------------------------------------
// The packed walk: the same scan conversion with a corner's attributes in the
// 32-bit lanes of SSE registers (attributes 0..3 in the first, 4..7 in the
// second, unused lanes 0). One addition steps all the attributes of an edge,
// and the quotients of an edge or a row are formed four at a time. It gives
// exactly what ScanTriangle and SetUpSpan give, which stay as the reference;
// the filler tests compare the two on random triangles of every family.
//
// How a filler uses it: PackedCorner records, ScanTrianglePacked<Rule>(c0,
// c1, c2, band, row) with row(y, xA, aA, xB, aB) called for the rows of the
// band inside the render area, and SetUpSpanPacked<Rule>(xA, aA, xB, aB,
// span) in the row. A rule gives the packed forms of its steps (EdgeSteps,
// SpanSteps, ClipAdvances), one group of four lanes at a time.

template <int N>
struct PackedValues {
    static constexpr int Groups = (N + 3) / 4;
    __m128i g[Groups];
};

template <int N>
struct PackedCorner {
    int32_t x, y;
    PackedValues<N> a;  // plain values
};

// The packed attributes of a corner from its plain values.
template <int N>
inline PackedCorner<N> MakePackedCorner(int32_t x, int32_t y, const int32_t (&values)[N]) {
    PackedCorner<N> corner{x, y, {}};
    alignas(16) int32_t lanes[PackedValues<N>::Groups * 4] = {};
    for (int k = 0; k < N; ++k) {
        lanes[k] = values[k];
    }
    for (int g = 0; g < PackedValues<N>::Groups; ++g) {
        corner.a.g[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + 4 * g));
    }
    return corner;
}

// The N plain lanes of packed values.
template <int N>
inline void UnpackValues(const PackedValues<N>& packed, int32_t (&values)[N]) {
    alignas(16) int32_t lanes[PackedValues<N>::Groups * 4];
    for (int g = 0; g < PackedValues<N>::Groups; ++g) {
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4 * g), packed.g[g]);
    }
    for (int k = 0; k < N; ++k) {
        values[k] = lanes[k];
    }
}

// The largest count whose quotients are formed with a double reciprocal.
constexpr int32_t PackedCountMax = 2048;

// 1.0 / d in double precision for d = 1..PackedCountMax (entry 0 unused):
// a load instead of a division at the start of every row and edge.
struct ReciprocalTableRecord {
    double Of[PackedCountMax + 1];
};
constexpr ReciprocalTableRecord MakeReciprocalTable() {
    ReciprocalTableRecord table{};
    for (int32_t d = 1; d <= PackedCountMax; ++d) {
        table.Of[d] = 1.0 / d;
    }
    return table;
}
inline constexpr ReciprocalTableRecord Reciprocals = MakeReciprocalTable();

// trunc(n_k / d) for four 32-bit numerators and 1 <= d <= PackedCountMax,
// given reciprocal = 1.0 / d. The product n x (1 / d) in double precision is
// within |n / d| x 2^-52 < 2^-21 of n / d; a quotient that is not whole lies
// at least 1 / d >= 2^-11 from the next whole number, so moving the product
// 2^-12 away from zero before the truncation gives the exact quotient in
// both cases, that of a whole quotient included.
inline __m128i TruncatedQuotients(__m128i numerators, __m128d reciprocal) {
    const __m128d bias = _mm_set1_pd(1.0 / 4096);
    const __m128d signBit = _mm_set1_pd(-0.0);
    const auto half = [&](__m128d n) {
        const __m128d p = _mm_mul_pd(n, reciprocal);
        return _mm_cvttpd_epi32(_mm_add_pd(p, _mm_or_pd(_mm_and_pd(p, signBit), bias)));
    };
    return _mm_unpacklo_epi64(half(_mm_cvtepi32_pd(numerators)),
                              half(_mm_cvtepi32_pd(_mm_unpackhi_epi64(numerators, numerators))));
}

// FixedStep of each lane: (right - left) / count truncated, for count > 0.
// Ends whose difference leaves 32 bits, or a count past PackedCountMax, take
// the 64-bit division lane by lane.
inline __m128i FixedSteps(__m128i left, __m128i right, int32_t count) {
    const __m128i difference = _mm_sub_epi32(right, left);
    // Signed overflow of right - left: the operands' signs differ and the
    // result's sign is not right's.
    const __m128i overflow = _mm_and_si128(_mm_xor_si128(right, left), _mm_xor_si128(right, difference));
    if (count > PackedCountMax || _mm_movemask_ps(_mm_castsi128_ps(overflow)) != 0) [[unlikely]] {
        alignas(16) int32_t l[4], r[4], q[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(l), left);
        _mm_store_si128(reinterpret_cast<__m128i*>(r), right);
        for (int k = 0; k < 4; ++k) {
            q[k] = FixedStep(l[k], r[k], count);
        }
        return _mm_load_si128(reinterpret_cast<const __m128i*>(q));
    }
    return TruncatedQuotients(difference, _mm_set1_pd(Reciprocals.Of[count]));
}

// PlainStep of each lane: ((to - from) x 256) / count truncated, for count > 0.
inline __m128i PlainSteps(__m128i from, __m128i to, int32_t count) {
    const __m128i difference = _mm_sub_epi32(to, from);
    // Plain values come from 16-bit corners; larger differences (and their
    // products by 256) take the 64-bit division.
    const __m128i limit = _mm_set1_epi32(1 << 22);
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(difference, limit),
                                         _mm_cmplt_epi32(difference, _mm_sub_epi32(_mm_setzero_si128(), limit)));
    if (count > PackedCountMax || _mm_movemask_ps(_mm_castsi128_ps(outside)) != 0) [[unlikely]] {
        alignas(16) int32_t f[4], t[4], q[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(f), from);
        _mm_store_si128(reinterpret_cast<__m128i*>(t), to);
        for (int k = 0; k < 4; ++k) {
            q[k] = PlainStep(f[k], t[k], count);
        }
        return _mm_load_si128(reinterpret_cast<const __m128i*>(q));
    }
    return TruncatedQuotients(_mm_slli_epi32(difference, 8), _mm_set1_pd(Reciprocals.Of[count]));
}

// NearestInt32 of each lane: the processor's conversion (ties to even in the
// default rounding mode; INT32_MIN for a non-finite or out-of-range value).
inline __m128i NearestInt32s(__m128 values) { return _mm_cvtps_epi32(values); }

// The packed form of FixedRule: every lane 24.8, group is 0 for attributes
// 0..3 and 1 for 4..7. A rule derived from it hides what differs.
struct FixedPackedRule {
    static __m128i EdgeStarts(int, __m128i corner) { return _mm_slli_epi32(corner, 8); }
    static __m128i EdgeSteps(int, __m128i from, __m128i to, int32_t dy) { return PlainSteps(from, to, dy); }
    static __m128i SpanSteps(int, __m128i left, __m128i right, int32_t dx) { return FixedSteps(left, right, dx); }
    static __m128i ClipAdvances(int, __m128i value, __m128i step, int32_t n) {
        return _mm_add_epi32(value, _mm_mullo_epi32(step, _mm_set1_epi32(n)));
    }
};

// An edge of the packed walk.
template <typename Rule, int N>
struct PackedEdge {
    static constexpr int Groups = PackedValues<N>::Groups;
    Fixed8 x;
    Fixed8 xStep;
    PackedValues<N> a;
    PackedValues<N> step;

    void Start(const PackedCorner<N>& from, const PackedCorner<N>& to) {
        const int32_t dy = to.y - from.y;
        x = ToFixed8(from.x);
        for (int g = 0; g < Groups; ++g) {
            a.g[g] = Rule::EdgeStarts(g, from.a.g[g]);
        }
        if (dy == 0) {
            xStep = 0;
            for (int g = 0; g < Groups; ++g) {
                step.g[g] = _mm_setzero_si128();
            }
            return;
        }
        xStep = PlainStep(from.x, to.x, dy);
        for (int g = 0; g < Groups; ++g) {
            step.g[g] = Rule::EdgeSteps(g, from.a.g[g], to.a.g[g], dy);
        }
    }
    void Restart(const PackedCorner<N>& at) {
        x = ToFixed8(at.x);
        for (int g = 0; g < Groups; ++g) {
            a.g[g] = Rule::EdgeStarts(g, at.a.g[g]);
        }
    }
    void Step() {
        x = WrapAdd(x, xStep);
        for (int g = 0; g < Groups; ++g) {
            a.g[g] = _mm_add_epi32(a.g[g], step.g[g]);
        }
    }
    void StepRows(int32_t rows) {
        if (rows <= 0) {
            return;
        }
        x = WrapAdd(x, WrapMul(xStep, rows));
        for (int g = 0; g < Groups; ++g) {
            a.g[g] = _mm_add_epi32(a.g[g], _mm_mullo_epi32(step.g[g], _mm_set1_epi32(rows)));
        }
    }
};

// Sort, band test and edge walk, as ScanTriangle does, with the rows also
// held to the render area (SetUpSpan refuses the others anyway). The two
// parts run as one loop: the short edge restarts at corner 1 on row y1. With
// PassEdges the row gets the edges themselves, row(y, longEdge, shortEdge),
// the ends of row y being Fixed8Floor(edge.x) and edge.a: a row can then see
// where the next one starts (edge.x + edge.xStep, edge.a + edge.step) and
// ask for its memory early. Otherwise row(y, xA, aA, xB, aB).
template <typename Rule, int N, bool PassEdges, typename Row>
[[gnu::always_inline]] inline void WalkTrianglePacked(PackedCorner<N> c0, PackedCorner<N> c1, PackedCorner<N> c2,
                                                      RenderBand band, Row&& row) {
    SortCorners(c0, c1, c2);
    if (TriangleMissesBand(c0.y, c2.y, band)) {
        return;
    }
    const int32_t top = band.bandTop > 0 ? band.bandTop : 0;
    const int32_t bottom = band.bandBottom < RenderHeight ? band.bandBottom : RenderHeight;
    const int32_t first = c0.y > top ? c0.y : top;
    const int32_t last = c2.y < bottom ? c2.y : bottom;  // exclusive
    if (first >= last) {
        return;
    }
    PackedEdge<Rule, N> longEdge;
    PackedEdge<Rule, N> shortEdge;
    longEdge.Start(c0, c2);
    longEdge.StepRows(first - c0.y);
    int32_t restart = c1.y;  // the row where the short edge becomes edge 1-2
    if (first < c1.y) {
        shortEdge.Start(c0, c1);
        shortEdge.StepRows(first - c0.y);
    } else {
        shortEdge.Start(c1, c2);
        shortEdge.StepRows(first - c1.y);
        restart = last;
    }
    for (int32_t y = first; y < last; ++y) {
        if (y == restart) {
            shortEdge.Start(c1, c2);
        }
        if constexpr (PassEdges) {
            row(y, static_cast<const PackedEdge<Rule, N>&>(longEdge), static_cast<const PackedEdge<Rule, N>&>(shortEdge));
        } else {
            row(y, Fixed8Floor(longEdge.x), longEdge.a, Fixed8Floor(shortEdge.x), shortEdge.a);
        }
        longEdge.Step();
        shortEdge.Step();
    }
}
template <typename Rule, int N, typename Row>
[[gnu::always_inline]] inline void ScanTrianglePacked(PackedCorner<N> c0, PackedCorner<N> c1, PackedCorner<N> c2,
                                                      RenderBand band, Row&& row) {
    WalkTrianglePacked<Rule, N, false>(c0, c1, c2, band, row);
}
template <typename Rule, int N, typename Row>
[[gnu::always_inline]] inline void ScanTrianglePackedEdges(PackedCorner<N> c0, PackedCorner<N> c1, PackedCorner<N> c2,
                                                           RenderBand band, Row&& row) {
    WalkTrianglePacked<Rule, N, true>(c0, c1, c2, band, row);
}

template <int N>
struct PackedSpan {
    int32_t x;
    int32_t end;
    PackedValues<N> a;
    PackedValues<N> step;
};

// SetUpSpan for a row the packed walk hands on (its row is inside the band
// and the render area): false for equal columns or a span wholly outside;
// otherwise ordered, stepped and clipped like SetUpSpan.
template <typename Rule, int N>
[[gnu::always_inline]] inline bool SetUpSpanPacked(int32_t xA, const PackedValues<N>& aA, int32_t xB,
                                                   const PackedValues<N>& aB, PackedSpan<N>& span) {
    if (xA == xB) {
        return false;
    }
    const bool swapped = xA > xB;
    const int32_t left = swapped ? xB : xA;
    const int32_t right = swapped ? xA : xB;
    const int32_t width = RenderWidth;
    if (left >= width || right <= 0) {
        return false;
    }
    const PackedValues<N>& leftValues = swapped ? aB : aA;
    const PackedValues<N>& rightValues = swapped ? aA : aB;
    const int32_t dx = right - left;
    for (int g = 0; g < PackedValues<N>::Groups; ++g) {
        span.step.g[g] = Rule::SpanSteps(g, leftValues.g[g], rightValues.g[g], dx);
        span.a.g[g] = leftValues.g[g];
    }
    span.x = left;
    if (left < 0) {
        for (int g = 0; g < PackedValues<N>::Groups; ++g) {
            span.a.g[g] = Rule::ClipAdvances(g, span.a.g[g], span.step.g[g], -left);
        }
        span.x = 0;
    }
    span.end = right > width ? width : right;
    return true;
}

// The depths of four pixels from z at the first, z + step at the second...
inline __m128i LaneSteps(int32_t value, int32_t step) {
    return _mm_add_epi32(_mm_set1_epi32(value), _mm_mullo_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(step)));
}
// Four pixels' values of lane k of a packed group: lane k + j x its step for pixel j.
template <int K>
inline __m128i LaneStepsOf(__m128i values, __m128i steps) {
    const __m128i value = _mm_shuffle_epi32(values, _MM_SHUFFLE(K, K, K, K));
    const __m128i step = _mm_shuffle_epi32(steps, _MM_SHUFFLE(K, K, K, K));
    return _mm_add_epi32(value, _mm_mullo_epi32(_mm_setr_epi32(0, 1, 2, 3), step));
}
template <int K>
inline __m128i GroupStepOf(__m128i steps) {
    return _mm_slli_epi32(_mm_shuffle_epi32(steps, _MM_SHUFFLE(K, K, K, K)), 2);
}
// Attribute K of a packed span at four pixels (value + j x step at pixel j),
// and its step from one group of four pixels to the next: built in registers
// from the span's groups (no round trip through memory).
template <int K, int N>
inline __m128i PixelLanes(const PackedValues<N>& values, const PackedValues<N>& steps) {
    return LaneStepsOf<K % 4>(values.g[K / 4], steps.g[K / 4]);
}
template <int K, int N>
inline __m128i GroupStepLanes(const PackedValues<N>& steps) {
    return GroupStepOf<K % 4>(steps.g[K / 4]);
}
// Packed values from N plain ones (unused lanes 0).
template <int N>
inline PackedValues<N> PackValues(const int32_t (&values)[N]) {
    return MakePackedCorner<N>(0, 0, values).a;
}

// The first n lanes of four (all for n >= 4).
inline __m128i FirstLanes(int32_t n) { return _mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3)); }

// The groups of four pixels of a run: group(k, lanes) for k = 0, 4, 8, ...
// with lanes the pixels of the group that belong to the run (all but in the
// last group). The last group may reach past the run only where room (the
// pixels from the first up to the end of the row) allows; the pixels past
// the run are then read and written back unchanged, which is safe because a
// row belongs to one band and one thread. Without that room the last zero to
// three pixels go to rest(k).
template <typename Group, typename Rest>
[[gnu::always_inline]] inline void RunGroups(int32_t count, int32_t room, Group&& group, Rest&& rest) {
    // One call of group in the loop, so that it is inlined and its state
    // stays in registers.
    for (int32_t k = 0; k < count; k += 4) {
        const int32_t left = count - k;
        if (left < 4 && k + 4 > room) {
            rest(k);
            return;
        }
        group(k, FirstLanes(left));
    }
}

// The depth test of a group: the lanes of lanes whose depth z lies in front
// of the stored one, which then take it.
inline __m128i DepthTestStore4(int32_t* stored, __m128i z, __m128i lanes) {
    __m128i* at = reinterpret_cast<__m128i*>(stored);
    const __m128i old = _mm_loadu_si128(at);
    const __m128i nearer = _mm_and_si128(_mm_cmplt_epi32(z, old), lanes);
    if (_mm_movemask_ps(_mm_castsi128_ps(nearer)) != 0) {
        _mm_storeu_si128(at, _mm_blendv_epi8(old, z, nearer));
    }
    return nearer;
}
inline bool AnyLane(__m128i mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)) != 0; }
// Four pixels written where mask is set. A whole group is stored without
// reading the old pixels first (no wait for them to arrive from memory).
inline void StorePixels4(uint32_t* pixels, __m128i colours, __m128i mask) {
    __m128i* at = reinterpret_cast<__m128i*>(pixels);
    if (_mm_movemask_ps(_mm_castsi128_ps(mask)) == 0xF) {
        _mm_storeu_si128(at, colours);
    } else {
        _mm_storeu_si128(at, _mm_blendv_epi8(_mm_loadu_si128(at), colours, mask));
    }
}

// ---------------------------------------------------------------------------
// Eight-pixel groups for processors with AVX2 (see PixelLoops.h for the
// choice). Every function here carries the avx2 target, and so does every
// loop that calls them: none of their instructions runs without the check.
// They give exactly what the four-pixel forms above give: lane j of a group
// holds value + j x step with wrapping 32-bit sums.

// Attribute K of a packed span at eight pixels, and its step from one group
// of eight pixels to the next.
template <int K, int N>
[[gnu::target("avx2")]] inline __m256i PixelLanes8(const PackedValues<N>& values, const PackedValues<N>& steps) {
    const __m256i value = _mm256_broadcastd_epi32(_mm_shuffle_epi32(values.g[K / 4], _MM_SHUFFLE(0, 0, 0, K % 4)));
    const __m256i step = _mm256_broadcastd_epi32(_mm_shuffle_epi32(steps.g[K / 4], _MM_SHUFFLE(0, 0, 0, K % 4)));
    return _mm256_add_epi32(value, _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), step));
}
template <int K, int N>
[[gnu::target("avx2")]] inline __m256i GroupStepLanes8(const PackedValues<N>& steps) {
    return _mm256_slli_epi32(
        _mm256_broadcastd_epi32(_mm_shuffle_epi32(steps.g[K / 4], _MM_SHUFFLE(0, 0, 0, K % 4))), 3);
}
// The value of lane 0.
[[gnu::target("avx2")]] inline int32_t FirstLane8(__m256i values) {
    return _mm_cvtsi128_si32(_mm256_castsi256_si128(values));
}

// The first n lanes of eight (all for n >= 8).
[[gnu::target("avx2")]] inline __m256i FirstLanes8(int32_t n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// RunGroups with groups of eight pixels: group8(k, lanes) for k = 0, 8,
// 16, ... while more than four pixels are left, and a last group of four,
// group4(k, lanes) with lanes 0..3 of the registers, where at most four are
// left (a short run costs no more than in four-pixel groups). A group reaches
// past the run only inside room; without that room the last pixels go to
// rest(k).
template <typename Group8, typename Group4, typename Rest>
[[gnu::target("avx2"), gnu::always_inline]] inline void RunGroups8(int32_t count, int32_t room, Group8&& group8,
                                                                   Group4&& group4, Rest&& rest) {
    for (int32_t k = 0; k < count; k += 8) {
        const int32_t left = count - k;
        if (left > 4 && (left >= 8 || k + 8 <= room)) {
            group8(k, FirstLanes8(left));
        } else {
            if (left <= 4 && (left == 4 || k + 4 <= room)) {
                group4(k, FirstLanes(left));
            } else {
                rest(k);
            }
            return;
        }
    }
}

[[gnu::target("avx2")]] inline __m256i DepthTestStore8(int32_t* stored, __m256i z, __m256i lanes) {
    __m256i* at = reinterpret_cast<__m256i*>(stored);
    const __m256i old = _mm256_loadu_si256(at);
    const __m256i nearer = _mm256_and_si256(_mm256_cmpgt_epi32(old, z), lanes);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(nearer)) != 0) {
        _mm256_storeu_si256(at, _mm256_blendv_epi8(old, z, nearer));
    }
    return nearer;
}
[[gnu::target("avx2")]] inline bool AnyLane8(__m256i mask) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(mask)) != 0;
}
[[gnu::target("avx2")]] inline void StorePixels8(uint32_t* pixels, __m256i colours, __m256i mask) {
    __m256i* at = reinterpret_cast<__m256i*>(pixels);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(mask)) == 0xFF) {
        _mm256_storeu_si256(at, colours);
    } else {
        _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), colours, mask));
    }
}

// ---------------------------------------------------------------------------
// The packed walk with every attribute of a corner in one AVX2 register
// (attributes 0..7 in lanes 0..7, unused lanes 0), for families of five to
// eight attributes: one addition steps an edge, the quotients of an edge or
// a row are formed eight at a time, and the edges and spans stay in
// registers. It gives exactly what the packed walk above gives lane by lane.
// A rule gives EdgeSteps8, SpanSteps8 and ClipAdvances8 on all eight lanes.

struct WideCorner {
    int32_t x, y;
    __m256i a;  // plain values
};

// TruncatedQuotients of eight numerators: the same operations lane by lane.
[[gnu::target("avx2")]] inline __m256i TruncatedQuotients8(__m256i numerators, __m256d reciprocal) {
    const __m256d bias = _mm256_set1_pd(1.0 / 4096);
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const auto half = [&](__m128i n) __attribute__((target("avx2"))) {
        const __m256d p = _mm256_mul_pd(_mm256_cvtepi32_pd(n), reciprocal);
        return _mm256_cvttpd_epi32(_mm256_add_pd(p, _mm256_or_pd(_mm256_and_pd(p, signBit), bias)));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(half(_mm256_castsi256_si128(numerators))),
                                   half(_mm256_extracti128_si256(numerators, 1)), 1);
}

// FixedSteps of eight lanes.
[[gnu::target("avx2")]] inline __m256i FixedSteps8(__m256i left, __m256i right, int32_t count) {
    const __m256i difference = _mm256_sub_epi32(right, left);
    const __m256i overflow = _mm256_and_si256(_mm256_xor_si256(right, left), _mm256_xor_si256(right, difference));
    if (count > PackedCountMax || _mm256_movemask_ps(_mm256_castsi256_ps(overflow)) != 0) [[unlikely]] {
        alignas(32) int32_t l[8], r[8], q[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(l), left);
        _mm256_store_si256(reinterpret_cast<__m256i*>(r), right);
        for (int k = 0; k < 8; ++k) {
            q[k] = FixedStep(l[k], r[k], count);
        }
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(q));
    }
    return TruncatedQuotients8(difference, _mm256_set1_pd(Reciprocals.Of[count]));
}

// PlainSteps of eight lanes.
[[gnu::target("avx2")]] inline __m256i PlainSteps8(__m256i from, __m256i to, int32_t count) {
    const __m256i difference = _mm256_sub_epi32(to, from);
    const __m256i limit = _mm256_set1_epi32(1 << 22);
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(difference, limit),
                                            _mm256_cmpgt_epi32(_mm256_sub_epi32(_mm256_setzero_si256(), limit), difference));
    if (count > PackedCountMax || _mm256_movemask_ps(_mm256_castsi256_ps(outside)) != 0) [[unlikely]] {
        alignas(32) int32_t f[8], t[8], q[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(f), from);
        _mm256_store_si256(reinterpret_cast<__m256i*>(t), to);
        for (int k = 0; k < 8; ++k) {
            q[k] = PlainStep(f[k], t[k], count);
        }
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(q));
    }
    return TruncatedQuotients8(_mm256_slli_epi32(difference, 8), _mm256_set1_pd(Reciprocals.Of[count]));
}

// FixedPackedRule on eight lanes.
struct FixedWideRule {
    [[gnu::target("avx2")]] static __m256i EdgeSteps8(__m256i from, __m256i to, int32_t dy) {
        return PlainSteps8(from, to, dy);
    }
    [[gnu::target("avx2")]] static __m256i SpanSteps8(__m256i left, __m256i right, int32_t dx) {
        return FixedSteps8(left, right, dx);
    }
};

// An edge of the wide walk.
template <typename Rule>
struct WideEdge {
    Fixed8 x;
    Fixed8 xStep;
    __m256i a;
    __m256i step;

    [[gnu::target("avx2"), gnu::always_inline]] void Start(const WideCorner& from, const WideCorner& to) {
        const int32_t dy = to.y - from.y;
        x = ToFixed8(from.x);
        a = _mm256_slli_epi32(from.a, 8);
        if (dy == 0) {
            xStep = 0;
            step = _mm256_setzero_si256();
            return;
        }
        xStep = PlainStep(from.x, to.x, dy);
        step = Rule::EdgeSteps8(from.a, to.a, dy);
    }
    [[gnu::target("avx2"), gnu::always_inline]] void Step() {
        x = WrapAdd(x, xStep);
        a = _mm256_add_epi32(a, step);
    }
    [[gnu::target("avx2"), gnu::always_inline]] void StepRows(int32_t rows) {
        if (rows <= 0) {
            return;
        }
        x = WrapAdd(x, WrapMul(xStep, rows));
        a = _mm256_add_epi32(a, _mm256_mullo_epi32(step, _mm256_set1_epi32(rows)));
    }
};

// ScanTrianglePacked on wide corners: row(y, xA, aA, xB, aB) with the
// attributes of each end in one register; with PassEdges, as
// ScanTrianglePackedEdges, row(y, longEdge, shortEdge).
template <typename Rule, bool PassEdges = false, typename Row>
[[gnu::target("avx2"), gnu::always_inline]] inline void ScanTriangleWide(WideCorner c0, WideCorner c1, WideCorner c2,
                                                                         RenderBand band, Row&& row) {
    SortCorners(c0, c1, c2);
    if (TriangleMissesBand(c0.y, c2.y, band)) {
        return;
    }
    const int32_t top = band.bandTop > 0 ? band.bandTop : 0;
    const int32_t bottom = band.bandBottom < RenderHeight ? band.bandBottom : RenderHeight;
    const int32_t first = c0.y > top ? c0.y : top;
    const int32_t last = c2.y < bottom ? c2.y : bottom;  // exclusive
    if (first >= last) {
        return;
    }
    WideEdge<Rule> longEdge;
    WideEdge<Rule> shortEdge;
    longEdge.Start(c0, c2);
    longEdge.StepRows(first - c0.y);
    int32_t restart = c1.y;  // the row where the short edge becomes edge 1-2
    if (first < c1.y) {
        shortEdge.Start(c0, c1);
        shortEdge.StepRows(first - c0.y);
    } else {
        shortEdge.Start(c1, c2);
        shortEdge.StepRows(first - c1.y);
        restart = last;
    }
    for (int32_t y = first; y < last; ++y) {
        if (y == restart) {
            shortEdge.Start(c1, c2);
        }
        if constexpr (PassEdges) {
            row(y, static_cast<const WideEdge<Rule>&>(longEdge), static_cast<const WideEdge<Rule>&>(shortEdge));
        } else {
            row(y, Fixed8Floor(longEdge.x), longEdge.a, Fixed8Floor(shortEdge.x), shortEdge.a);
        }
        longEdge.Step();
        shortEdge.Step();
    }
}

struct WideSpan {
    int32_t x;
    int32_t end;
    __m256i a;
    __m256i step;
};

// SetUpSpanPacked on wide ends.
template <typename Rule>
[[gnu::target("avx2"), gnu::always_inline]] inline bool SetUpSpanWide(int32_t xA, __m256i aA, int32_t xB, __m256i aB,
                                                                      WideSpan& span) {
    if (xA == xB) {
        return false;
    }
    const bool swapped = xA > xB;
    const int32_t left = swapped ? xB : xA;
    const int32_t right = swapped ? xA : xB;
    const int32_t width = RenderWidth;
    if (left >= width || right <= 0) {
        return false;
    }
    const __m256i leftValues = swapped ? aB : aA;
    const __m256i rightValues = swapped ? aA : aB;
    span.step = Rule::SpanSteps8(leftValues, rightValues, right - left);
    span.a = leftValues;
    span.x = left;
    if (left < 0) {
        span.a = _mm256_add_epi32(span.a, _mm256_mullo_epi32(span.step, _mm256_set1_epi32(-left)));
        span.x = 0;
    }
    span.end = right > width ? width : right;
    return true;
}

// Lane k of values in every lane.
template <int K>
[[gnu::target("avx2")]] inline __m256i WideLane(__m256i values) {
    return _mm256_permutevar8x32_epi32(values, _mm256_set1_epi32(K));
}
// Attribute K of a wide span at eight pixels (value + j x step at pixel j).
template <int K>
[[gnu::target("avx2")]] inline __m256i WidePixelLanes(__m256i values, __m256i steps) {
    return _mm256_add_epi32(WideLane<K>(values),
                            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), WideLane<K>(steps)));
}

// RunGroups8 with the stepping from one group of eight to the next apart:
// next() is called between two groups only (a row of up to eight pixels
// never forms the steps of a group).
template <typename Group8, typename Next, typename Group4, typename Rest>
[[gnu::target("avx2"), gnu::always_inline]] inline void RunGroups8Stepped(int32_t count, int32_t room, Group8&& group8,
                                                                          Next&& next, Group4&& group4, Rest&& rest) {
    int32_t k = 0;
    for (;;) {
        const int32_t left = count - k;
        if (left > 4 && (left >= 8 || k + 8 <= room)) {
            group8(k, FirstLanes8(left));
        } else {
            if (left <= 4 && (left == 4 || k + 4 <= room)) {
                group4(k, FirstLanes(left));
            } else {
                rest(k);
            }
            return;
        }
        k += 8;
        if (k >= count) {
            return;
        }
        next();
    }
}

}  // namespace quorvane
