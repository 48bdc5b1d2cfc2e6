// The scan conversion that every triangle filler shares: the corner sort,
// the band test, the edge walk, the set-up of one span (ordering of its
// ends, per-pixel steps, left and right clip) and the depth test. A filler
// family adds only its attribute rule and its pixel stage.
//
// Private to src/render: the fillers and their tests include it.
//
// One walk serves every width. The attributes of a corner, an edge or a span
// are kept in groups of a lane type (Lanes.h): Lanes1 for the scalar twins,
// one attribute a group; Lanes4 and Lanes8 for the shipped fills, four or
// eight attributes a register (unused lanes 0); float for the float depth.
//
// How a filler uses it:
//   1. Put its corners into LaneCorner<Lane, N> records (ScanCorner<int32_t,
//      N> for a twin), attribute 0 being the depth, then the family's own
//      attributes (colours, coordinates).
//   2. Call WalkTriangle<ScanEdge<Rule, Lane, N>>(c0, c1, c2, band, row):
//      row(y, longEdge, shortEdge) is called once per row inside the band
//      and the render area; the ends of row y are Fixed8Floor(edge.x) and
//      edge.a, and edge.x + edge.xStep, edge.a + edge.step give the next
//      row's, for a row that asks for its memory early. ScanTriangle<Rule>
//      is the same for a twin, handing the row the ends (ScanEnd).
//   3. In the row routine, SetUpLaneSpan<Rule> (SetUpSpan<Rule> for a twin;
//      DrawEdgeRow for the row between two edges, with its one-pixel row)
//      orders and clips the span; the family then draws span.x <= x <
//      span.end, attribute k of pixel x being span.a[k] + (x - span.x)
//      steps: its pixel stage, written once over the pixel lanes, runs in
//      RunPixelGroups over a PixelGroups record, with DepthTestStore
//      deciding each group's pixels.
// Rule says how the attributes start, step and clip: every function is given
// the group's index and its lanes, and is written once over the lane types
// (FixedRule: all 24.8, the common case). A family whose attributes step
// otherwise derives its rule from FixedRule and hides what differs, telling
// its attributes apart by the group index (PerAttribute, WithFirst).
#pragma once
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "mesh/Buffers.h"
#include "render/DrawBand.h"
#include "render/Lanes.h"
#include "render/TableLookups.h"

namespace quorvane {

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

// ---------------------------------------------------------------------------
// Groups of lanes.

// Lanes a group holds: a float is one.
template <typename Lane>
constexpr int LaneWidthOf() {
    if constexpr (std::is_arithmetic_v<Lane>) {
        return 1;
    } else {
        return Lane::Width;
    }
}
template <typename Lane>
inline constexpr int LaneWidth = LaneWidthOf<Lane>();
// Groups of Lane that N attributes take.
template <typename Lane, int N>
inline constexpr int LaneGroups = (N + LaneWidth<Lane> - 1) / LaneWidth<Lane>;

template <typename Lane>
[[gnu::always_inline]] inline Lane LaneZero() {
    if constexpr (std::is_arithmetic_v<Lane>) {
        return Lane{};
    } else {
        return Lane::Zero();
    }
}
// A twin's plain value as a lane, and back.
inline Lanes1 AsLane(int32_t value) { return {value}; }
inline float AsLane(float value) { return value; }
template <typename Lane>
[[gnu::always_inline]] inline const Lane& AsLane(const Lane& lanes) {
    return lanes;
}
inline int32_t AsPlain(Lanes1 lane) { return lane.v; }
inline float AsPlain(float value) { return value; }

// Calls f(0), f(1), ..., f(N - 1) with compile-time indices, so that a rule
// can treat its groups differently at no cost per call.
template <int N, typename F>
[[gnu::always_inline]] inline void ForEachAttribute(F&& f) {
    [&]<int... I>(std::integer_sequence<int, I...>) __attribute__((always_inline)) {
        (f(std::integral_constant<int, I>{}), ...);
    }(std::make_integer_sequence<int, N>{});
}

// ---------------------------------------------------------------------------
// Rules.

// The rule of most attributes: plain integers at the corners, 24.8 along the
// edges and across the spans, fractions kept from the edges into the spans.
// A family with other needs derives from it and hides what differs.
struct FixedRule {
    // Value at the start of an edge from a corner's plain value.
    template <typename L>
    [[gnu::always_inline]] static L EdgeStart(int, const L& corner) {
        return Fixed8Of(corner);
    }
    // Per-row step along an edge of dy > 0 rows between two corner values.
    template <typename L>
    [[gnu::always_inline]] static L EdgeStep(int, const L& from, const L& to, int32_t dy) {
        return PlainSteps(from, to, dy);
    }
    // Value at a span's end from the edge's value there.
    template <typename L>
    [[gnu::always_inline]] static L SpanStart(int, const L& edge) {
        return edge;
    }
    // Per-pixel step across a span of dx > 0 pixels between its two ends.
    template <typename L>
    [[gnu::always_inline]] static L SpanStep(int, const L& left, const L& right, int32_t dx) {
        return FixedSteps(left, right, dx);
    }
    // The left end's value moved on by n > 0 clipped pixels.
    template <typename L>
    [[gnu::always_inline]] static L ClipAdvance(int, const L& value, const L& step, int32_t n) {
        return value + step * n;
    }
    // One step, and rows steps at once (equal to rows single steps).
    template <typename L>
    [[gnu::always_inline]] static L Advance(const L& value, const L& step) {
        return value + step;
    }
    template <typename L>
    [[gnu::always_inline]] static L AdvanceRows(const L& value, const L& step, int32_t rows) {
        return value + step * rows;
    }
};

// A rule with FixedRule's quotients whose walk runs in Lanes4 under the
// avx2 target: the four lanes' quotients formed in one AVX register
// (TruncatedQuotients4Avx), the same steps in fewer instructions.
template <typename Rule>
struct AvxQuotientsRule : Rule {
    static_assert(&Rule::template EdgeStep<Lanes4> == &FixedRule::template EdgeStep<Lanes4> &&
                      &Rule::template SpanStep<Lanes4> == &FixedRule::template SpanStep<Lanes4>,
                  "only FixedRule's quotients have an AVX form");
    [[gnu::target("avx2")]] static Lanes4 EdgeStep(int, Lanes4 from, Lanes4 to, int32_t dy) {
        return WidePlainSteps(from, to, dy, AvxQuotients{});
    }
    [[gnu::target("avx2")]] static Lanes4 SpanStep(int, Lanes4 left, Lanes4 right, int32_t dx) {
        return WideFixedSteps(left, right, dx, AvxQuotients{});
    }
};

// A float depth (draw mode 10): float at corners, edges and spans, stepped by
// float division. Repeated float additions are not a product, so rows are
// always stepped one at a time.
struct FloatDepthRule {
    static float EdgeStart(int, float corner) { return corner; }
    static float SpanStart(int, float edge) { return edge; }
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

// ---------------------------------------------------------------------------
// Corners, edges and the walk.

// N attributes in groups of Lane (unused lanes 0).
template <typename Lane, int N>
struct LaneValues {
    static constexpr int Groups = LaneGroups<Lane, N>;
    Lane g[Groups];
    Lane& operator[](int i) { return g[i]; }
    const Lane& operator[](int i) const { return g[i]; }
};

// A corner as a filler hands it to the walk: pixel position and N attributes
// as plain values (attribute 0 is the depth).
template <typename Lane, int N>
struct LaneCorner {
    int32_t x, y;
    LaneValues<Lane, N> a;
};
// A twin's corner: the attributes as plain values (int32_t or float).
template <typename Value, int N>
struct ScanCorner {
    int32_t x, y;
    Value a[N];
};

// Sorts the corners by y, ascending. Corners with equal y are never swapped
// and keep their given order (a stable sort of three).
template <typename Corner>
[[gnu::always_inline]] inline void SortCorners(Corner& c0, Corner& c1, Corner& c2) {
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
// per-row steps (all 0 for an edge of no rows). Its corners hold the
// attributes in groups of Lane, or as plain values for Lanes1.
template <typename Rule, typename Lane, int N>
struct ScanEdge {
    static constexpr int Groups = LaneGroups<Lane, N>;
    Fixed8 x;
    Fixed8 xStep;
    LaneValues<Lane, N> a;
    LaneValues<Lane, N> step;

    template <typename Corner>
    [[gnu::always_inline]] void Start(const Corner& from, const Corner& to) {
        const int32_t dy = to.y - from.y;
        x = ToFixed8(from.x);
        for (int g = 0; g < Groups; ++g) {
            a[g] = Rule::EdgeStart(g, AsLane(from.a[g]));
        }
        if (dy == 0) {
            xStep = 0;
            for (int g = 0; g < Groups; ++g) {
                step[g] = LaneZero<Lane>();
            }
            return;
        }
        xStep = PlainStep(from.x, to.x, dy);
        for (int g = 0; g < Groups; ++g) {
            step[g] = Rule::EdgeStep(g, AsLane(from.a[g]), AsLane(to.a[g]), dy);
        }
    }
    [[gnu::always_inline]] void Step() {
        x = WrapAdd(x, xStep);
        for (int g = 0; g < Groups; ++g) {
            a[g] = Rule::Advance(a[g], step[g]);
        }
    }
    [[gnu::always_inline]] void StepRows(int32_t rows) {
        if (rows <= 0) {
            return;
        }
        x = WrapAdd(x, WrapMul(xStep, rows));
        for (int g = 0; g < Groups; ++g) {
            a[g] = Rule::AdvanceRows(a[g], step[g], rows);
        }
    }
};

// The edge walk of a triangle whose corners are sorted by row, over rows
// first..last - 1 (c0.y <= first < last <= c2.y). The long edge runs 0-2,
// the short one 0-1 and, from row y1 on, 1-2 (restarted at corner 1). The
// rows above first are stepped over, which gives the values that stepping
// row by row would. row(y, longEdge, shortEdge) draws row y. Edge gives
// Start(from, to), Step() and StepRows(rows).
template <typename Edge, typename Corner, typename Row>
[[gnu::always_inline]] inline void WalkRows(const Corner& c0, const Corner& c1, const Corner& c2, int32_t first,
                                            int32_t last, Row&& row) {
    Edge longEdge;
    Edge shortEdge;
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
        row(y, static_cast<const Edge&>(longEdge), static_cast<const Edge&>(shortEdge));
        longEdge.Step();
        shortEdge.Step();
    }
}

// The walk of one triangle: sort, band test, and WalkRows over the rows of
// the band inside the render area; row y2 is never visited. The corners are
// taken by reference and copied here: a function of no target passes no
// Lanes8 record by value.
template <typename Edge, typename Corner, typename Row>
[[gnu::always_inline]] inline void WalkTriangle(const Corner& a, const Corner& b, const Corner& c, RenderBand band,
                                                Row&& row) {
    Corner c0 = a;
    Corner c1 = b;
    Corner c2 = c;
    SortCorners(c0, c1, c2);
    if (TriangleMissesBand(c0.y, c2.y, band)) {
        return;
    }
    const int32_t top = band.bandTop > 0 ? band.bandTop : 0;
    const int32_t bottom = band.bandBottom < Layout.RenderHeight ? band.bandBottom : Layout.RenderHeight;
    const int32_t first = c0.y > top ? c0.y : top;
    const int32_t last = c2.y < bottom ? c2.y : bottom;  // exclusive
    if (first >= last) {
        return;
    }
    WalkRows<Edge>(c0, c1, c2, first, last, row);
}

// ---------------------------------------------------------------------------
// Spans.

// One row ready to draw: pixels x <= column < end, attributes at column x
// and their per-pixel steps, in groups of Lane.
template <typename Lane, int N>
struct LaneSpan {
    int32_t x;
    int32_t end;
    LaneValues<Lane, N> a;
    LaneValues<Lane, N> step;
};

// The attributes of a span's ends as the set-up takes them: by reference (a
// function of no target passes no Lanes8 record by value; the set-up copies
// them).
template <typename Lane, int N>
using SpanEnds = const LaneValues<Lane, N>&;

// A row of one pixel with no rule of its own (SetUpLaneSpan): its steps are
// formed like any other row's.
struct StepEveryRow {};

// The set-up of one row from its two ends (columns xA, xB, attributes aA,
// aB): nothing for equal columns or for a span wholly left or right of the
// render area; otherwise the ends are ordered and take their start values
// (Rule::SpanStart), the per-pixel steps formed, the left end clipped to
// column 0 (every attribute moved on with it) and the right end to
// RenderWidth. The right end is exclusive. Returns false when nothing is to
// be drawn. Given onePixel, a row of one pixel forms no steps: its pixel is
// the left end's (the left end of a row that reaches column 0 is never
// clipped), and onePixel(column, values) draws it (SetUpLaneSpan then
// returns false).
template <typename Rule, typename Lane, int N, typename OnePixel = StepEveryRow>
[[gnu::always_inline]] inline bool SetUpLaneSpan(int32_t xA, SpanEnds<Lane, N> aA, int32_t xB, SpanEnds<Lane, N> aB,
                                                 LaneSpan<Lane, N>& span, OnePixel&& onePixel = {}) {
    constexpr int Groups = LaneGroups<Lane, N>;
    if (xA == xB) {
        return false;
    }
    const bool swapped = xA > xB;
    const int32_t left = swapped ? xB : xA;
    const int32_t right = swapped ? xA : xB;
    const int32_t width = Layout.RenderWidth;
    if (left >= width || right <= 0) {
        return false;
    }
    // The ends chosen as values rather than by reference, so that the
    // edges stay in registers.
    LaneValues<Lane, N> leftValues = aA;
    LaneValues<Lane, N> rightValues = aB;
    if (swapped) {
        leftValues = aB;
        rightValues = aA;
    }
    ForEachAttribute<Groups>([&](int g) __attribute__((always_inline)) {
        leftValues[g] = Rule::SpanStart(g, leftValues[g]);
        rightValues[g] = Rule::SpanStart(g, rightValues[g]);
    });
    const int32_t dx = right - left;
    if constexpr (!std::is_same_v<std::decay_t<OnePixel>, StepEveryRow>) {
        if (dx == 1) {
            onePixel(left, static_cast<const LaneValues<Lane, N>&>(leftValues));
            return false;
        }
    }
    ForEachAttribute<Groups>([&](int g) __attribute__((always_inline)) {
        span.step[g] = Rule::SpanStep(g, leftValues[g], rightValues[g], dx);
        span.a[g] = leftValues[g];
    });
    span.x = left;
    if (left < 0) {
        ForEachAttribute<Groups>([&](int g) __attribute__((always_inline)) { span.a[g] = Rule::ClipAdvance(g, span.a[g], span.step[g], -left); });
        span.x = 0;
    }
    span.end = right > width ? width : right;
    return true;
}
// The same from two edges of the walk.
template <typename Rule, typename Lane, int N>
[[gnu::always_inline]] inline bool SetUpLaneSpan(const ScanEdge<Rule, Lane, N>& edgeA,
                                                 const ScanEdge<Rule, Lane, N>& edgeB, LaneSpan<Lane, N>& span) {
    return SetUpLaneSpan<Rule, Lane, N>(Fixed8Floor(edgeA.x), edgeA.a, Fixed8Floor(edgeB.x), edgeB.a, span);
}

// Row y of a shipped fill between two edges of the walk: SetUpLaneSpan, then
// run(pixels, depths, count, room, span) with the span's first pixel and
// depth, its pixel count and the room from there to the end of the row; a
// row of one pixel goes to onePixel(pixel, depth, values) instead.
template <typename Rule, typename Lane, int N, typename OnePixel, typename Run>
[[gnu::always_inline]] inline void DrawEdgeRow(int32_t y, const ScanEdge<Rule, Lane, N>& edgeA,
                                               const ScanEdge<Rule, Lane, N>& edgeB, OnePixel&& onePixel, Run&& run) {
    LaneSpan<Lane, N> span;
    if (SetUpLaneSpan<Rule, Lane, N>(Fixed8Floor(edgeA.x), edgeA.a, Fixed8Floor(edgeB.x), edgeB.a, span,
                                     [&](int32_t x, const LaneValues<Lane, N>& values) __attribute__((always_inline)) {
                                         onePixel(FrameRow(y) + x, DepthRow(y) + x, values);
                                     })) {
        run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x,
            static_cast<const LaneSpan<Lane, N>&>(span));
    }
}

// ---------------------------------------------------------------------------
// The scalar twins: the same walk and set-up with plain values, one
// attribute a group, as the reference the filler tests compare the shipped
// fills with.

// The plain lane of a twin's values: Lanes1 for integers, float for floats.
template <typename Value>
using PlainLane = std::conditional_t<std::is_same_v<Value, float>, float, Lanes1>;

// A rule's steps of attribute k between plain values, as a twin forms them.
template <typename Rule>
int32_t PlainEdgeStep(int k, int32_t from, int32_t to, int32_t dy) {
    return Rule::EdgeStep(k, Lanes1{from}, Lanes1{to}, dy).v;
}
template <typename Rule>
int32_t PlainSpanStep(int k, int32_t left, int32_t right, int32_t dx) {
    return Rule::SpanStep(k, Lanes1{left}, Lanes1{right}, dx).v;
}

// One end of a row as the walk hands it to a twin's row routine: the pixel
// column and the attributes as the edge carries them (24.8 under FixedRule).
template <typename Value, int N>
struct ScanEnd {
    int32_t x;
    Value a[N];
};

// One row of a twin ready to draw, as LaneSpan.
template <typename Value, int N>
struct ScanSpan {
    int32_t x;
    int32_t end;
    Value a[N];
    Value step[N];
};

// WalkTriangle with plain values: row(y, endA, endB) with endA from the long
// edge and endB from the short one.
template <typename Rule, int N, typename Value, typename Row>
inline void ScanTriangle(const ScanCorner<Value, N>& c0, const ScanCorner<Value, N>& c1,
                         const ScanCorner<Value, N>& c2, RenderBand band, Row&& row) {
    using Edge = ScanEdge<Rule, PlainLane<Value>, N>;
    const auto end = [](const Edge& edge) {
        ScanEnd<Value, N> at;
        at.x = Fixed8Floor(edge.x);
        for (int k = 0; k < N; ++k) {
            at.a[k] = AsPlain(edge.a[k]);
        }
        return at;
    };
    WalkTriangle<Edge>(c0, c1, c2, band,
                       [&](int32_t y, const Edge& longEdge, const Edge& shortEdge) { row(y, end(longEdge), end(shortEdge)); });
}

// SetUpLaneSpan for a twin's row, which also refuses a row outside the band
// or the render area, whatever band a caller passes (the bands of the
// program always lie inside it).
template <typename Rule, int N, typename Value>
inline bool SetUpSpan(int32_t y, const ScanEnd<Value, N>& endA, const ScanEnd<Value, N>& endB, RenderBand band,
                      ScanSpan<Value, N>& span) {
    using Lane = PlainLane<Value>;
    if (y < band.bandTop || y > band.bandBottom - 1 || y < 0 || y >= Layout.RenderHeight) {
        return false;
    }
    LaneValues<Lane, N> aA, aB;
    for (int k = 0; k < N; ++k) {
        aA[k] = AsLane(endA.a[k]);
        aB[k] = AsLane(endB.a[k]);
    }
    LaneSpan<Lane, N> lanes;
    if (!SetUpLaneSpan<Rule, Lane, N>(endA.x, aA, endB.x, aB, lanes)) {
        return false;
    }
    span.x = lanes.x;
    span.end = lanes.end;
    for (int k = 0; k < N; ++k) {
        span.a[k] = AsPlain(lanes.a[k]);
        span.step[k] = AsPlain(lanes.step[k]);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Four lanes: corners, values and pixel groups.

template <int N>
using PackedValues = LaneValues<Lanes4, N>;
template <int N>
using PackedCorner = LaneCorner<Lanes4, N>;
template <int N>
using PackedSpan = LaneSpan<Lanes4, N>;
template <typename Rule, int N>
using PackedEdge = ScanEdge<Rule, Lanes4, N>;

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
// Packed values from N plain ones (unused lanes 0).
template <int N>
inline PackedValues<N> PackValues(const int32_t (&values)[N]) {
    return MakePackedCorner<N>(0, 0, values).a;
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


// ---------------------------------------------------------------------------
// Eight-pixel groups for processors with AVX2 (see PixelLoops.h for the
// choice). Every function here carries the avx2 target, and so does every
// loop that calls them: none of their instructions runs without the check.
// They give exactly what the four-pixel forms above give: lane j of a group
// holds value + j x step with wrapping 32-bit sums.




// The walk with every attribute of a corner in one AVX2 register, for
// families of five to eight attributes: one addition steps an edge, the
// quotients of an edge or a row are formed eight at a time, and the edges
// and spans stay in registers.
template <int N>
using WideCorner = LaneCorner<Lanes8, N>;
template <typename Rule, int N>
using WideEdge = ScanEdge<Rule, Lanes8, N>;
template <int N>
using WideSpan = LaneSpan<Lanes8, N>;
template <int N>
using WideValues = LaneValues<Lanes8, N>;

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


// ---------------------------------------------------------------------------
// Pixel groups over the lane type: the one group loop of the shipped fills.
//
// The pixel stage of a family is written once over its pixel lanes P
// (Lanes4: four pixels a group; Lanes8: eight, on processors with AVX2).
// The attributes of a run are a PixelGroups record: their values at the
// pixels of the current group and their step to the next group. RunPixelGroups calls
// stage(k, lanes) with the mask of the group's pixels: of type P, or Lanes4
// for the last group of four of an eight-wide run, whose values are the low
// halves (GroupLanes). Every operation on Lanes8 carries the avx2 target.

// Lane K of values + j x lane K of steps at pixel j of a group of P, and
// the step of lane K from one group to the next.
template <int K>
[[gnu::target("avx2")]] inline Lanes8 WideRampOf(Lanes4 values, Lanes4 steps) {
    return WidePixelLanes<K>(_mm256_broadcastsi128_si256(values), _mm256_broadcastsi128_si256(steps));
}
template <int K>
[[gnu::target("avx2")]] inline Lanes8 WideRampOf(Lanes8 values, Lanes8 steps) {
    return WidePixelLanes<K>(values, steps);
}
template <int K>
[[gnu::target("avx2")]] inline Lanes8 WideGroupStepOf(Lanes4 steps) {
    return WideLane<K>(_mm256_slli_epi32(_mm256_broadcastsi128_si256(steps), 3));
}
template <int K>
[[gnu::target("avx2")]] inline Lanes8 WideGroupStepOf(Lanes8 steps) {
    return WideLane<K>(_mm256_slli_epi32(steps, 3));
}
template <typename P, int K, typename Lane>
[[gnu::always_inline]] inline P PixelRamp(const Lane& values, const Lane& steps) {
    if constexpr (std::is_same_v<Lane, Lanes1>) {
        return P::All(values.v) + P::Indices() * steps.v;
    } else if constexpr (std::is_same_v<P, Lanes4>) {
        return LaneStepsOf<K>(values, steps);
    } else {
        return WideRampOf<K>(values, steps);
    }
}
template <typename P, int K, typename Lane>
[[gnu::always_inline]] inline P GroupStep(const Lane& steps) {
    if constexpr (std::is_same_v<Lane, Lanes1>) {
        return P::All(WrapMul(steps.v, P::Width));
    } else if constexpr (std::is_same_v<P, Lanes4>) {
        return GroupStepOf<K>(steps);
    } else {
        return WideGroupStepOf<K>(steps);
    }
}

// The lanes of an attribute of a group: the values themselves, or their low
// half for a group of four in an eight-wide run.
template <typename Mask>
[[gnu::always_inline]] inline const Lanes4& GroupLanes(const Lanes4& values) {
    return values;
}
template <typename Mask>
[[gnu::always_inline]] inline Mask GroupLanes(const Lanes8& values) {
    if constexpr (std::is_same_v<Mask, Lanes8>) {
        return values;
    } else {
        return values.Low();
    }
}

// Attribute I of a run at the W pixels of a group (lane j: pixel j), lane K
// of its group of the span, with that group's per-pixel steps. Each
// attribute its own record (not an array), so that all stay in registers.
template <typename P, typename Lane, int I, int K>
struct PixelGroup {
    P value;
    Lane pixelSteps;
};

template <typename P, typename Lane, typename Indices>
struct PixelGroupsOf;
template <typename P, typename Lane, int... I>
struct PixelGroupsOf<P, Lane, std::integer_sequence<int, I...>>
    : PixelGroup<P, Lane, I, I % LaneWidth<Lane>>... {};

// The N attributes of a run at the W pixels of a group (lane j: pixel j),
// from a span's values and per-pixel steps in groups of Lane, and their
// step from one group to the next: W pixel steps, formed from the span's
// steps only when a run goes on past its first group.
template <typename P, typename Lane, int N>
struct PixelGroups : PixelGroupsOf<P, Lane, std::make_integer_sequence<int, N>> {
    static constexpr int W = LaneWidth<Lane>;
    template <int I>
    using Group = PixelGroup<P, Lane, I, I % W>;

    [[gnu::always_inline]] PixelGroups(const LaneValues<Lane, N>& values, const LaneValues<Lane, N>& steps) {
        ForEachAttribute<N>([&](auto i) __attribute__((always_inline)) {
            constexpr int I = decltype(i)::value;
            Group<I>& group = *this;
            group.value = PixelRamp<P, I % W>(values[I / W], steps[I / W]);
            group.pixelSteps = steps[I / W];
        });
    }
    [[gnu::always_inline]] void Next() {
        ForEachAttribute<N>([&](auto i) __attribute__((always_inline)) {
            constexpr int I = decltype(i)::value;
            Group<I>& group = *this;
            group.value = group.value + GroupStep<P, I % W>(group.pixelSteps);
        });
    }
    // Attribute I at every pixel of the group.
    template <int I>
    [[gnu::always_inline]] const P& Value() const {
        return static_cast<const Group<I>&>(*this).value;
    }
    // Attribute I at the lanes of the group whose pixels mask gives.
    template <int I, typename Mask>
    [[gnu::always_inline]] auto At(const Mask&) const {
        return GroupLanes<Mask>(Value<I>());
    }
    // Attribute I at the group's first pixel, and its per-pixel step.
    template <int I>
    [[gnu::always_inline]] int32_t First() const {
        return Value<I>().First();
    }
    template <int I>
    [[gnu::always_inline]] int32_t Step() const {
        return static_cast<const Group<I>&>(*this).pixelSteps.template Lane<I % W>();
    }
    // Every attribute at the group's first pixel, and their steps.
    [[gnu::always_inline]] void Firsts(int32_t (&values)[N], int32_t (&steps)[N]) const {
        ForEachAttribute<N>([&](auto i) __attribute__((always_inline)) {
            values[i] = First<decltype(i)::value>();
            steps[i] = Step<decltype(i)::value>();
        });
    }
};

// The groups of a run of count pixels in pixel lanes P: stage(k, lanes) for
// k = 0, W, 2W, ..., lanes the group's pixels that belong to the run, and
// next() from one group to the next. An eight-wide run ends in a group of
// four where at most four pixels are left (a short run costs no more than
// in groups of four). The last group may reach past the run only where room
// (the pixels from the first up to the end of the row) allows; the pixels
// past the run are then read and written back unchanged, which is safe
// because a row belongs to one band and one thread. Without that room the
// last pixels go to rest(k).
template <typename P, typename Stage, typename Next, typename Rest>
[[gnu::always_inline]] inline void RunPixelGroups(int32_t count, int32_t room, Stage&& stage, Next&& next,
                                                  Rest&& rest) {
    // One call of stage in the loop, so that it is inlined and its state
    // stays in registers.
    int32_t k = 0;
    for (;;) {
        const int32_t left = count - k;
        constexpr int32_t Half = P::Width == 8 ? 4 : 0;
        if (left > Half && (left >= P::Width || k + P::Width <= room)) {
            stage(k, P::FirstLanes(left));
        } else if constexpr (P::Width == 4) {
            rest(k);
            return;
        } else {
            if (left <= 4 && (left == 4 || k + 4 <= room)) {
                stage(k, Lanes4::FirstLanes(left));
            } else {
                rest(k);
            }
            return;
        }
        k += P::Width;
        if (k >= count) {
            return;
        }
        next();
    }
}

// The depth test and store of a group, over the lane types: the lanes of
// lanes whose depth z lies in front of the stored one (signed 24.8, smaller
// is nearer), which then take it; and the store of colours where mask is
// set, a whole group without reading the old pixels first (no wait for them
// to arrive from memory).
template <typename P>
[[gnu::always_inline]] inline P DepthTestStore(int32_t* stored, const P& z, const P& lanes) {
    const P old = P::LoadUnaligned(stored);
    const P nearer = (old > z) & lanes;
    if (nearer.AnySign()) {
        P::Select(nearer, z, old).StoreUnaligned(stored);
    }
    return nearer;
}
// The texels of table at the coordinates (u, v) of each lane (24.8).
[[gnu::always_inline]] inline Lanes4 TableTexels(const uint32_t* table, const Lanes4& u, const Lanes4& v) {
    return Gather4(table, TableIndices(u, v));
}
[[gnu::target("avx2")]] inline Lanes8 TableTexels(const uint32_t* table, Lanes8 u, Lanes8 v) {
    return Gather8(table, TableIndices8(u, v));
}
template <typename P>
[[gnu::always_inline]] inline void StorePixels(uint32_t* pixels, const P& colours, const P& mask) {
    if (mask.AllSigns()) {
        colours.StoreUnaligned(pixels);
    } else {
        P::Select(mask, colours, P::LoadUnaligned(pixels)).StoreUnaligned(pixels);
    }
}

}  // namespace quorvane
