#include "render/FillGouraud.h"
#include "render/FillRows.h"

#include <immintrin.h>

#include "render/PixelLoops.h"

namespace quorvane {

namespace {

// Edges carry the components in 24.8; a span works on them in 24.8 too, but
// starts from whole numbers (the fraction cut off, cL x 256) and a left clip
// moves them on by whole numbers only, as if cL += (step x n) >> 8.
template <typename L>
[[gnu::always_inline]] inline L WholeComponents(int g) {
    return PerAttribute<L>(g, [](int k) { return k == 0 ? -1 : ~0xFF; });
}
struct GouraudRule : FixedRule {
    template <typename L>
    [[gnu::always_inline]] static L SpanStart(int g, const L& edge) {
        return edge & WholeComponents<L>(g);
    }
    template <typename L>
    [[gnu::always_inline]] static L ClipAdvance(int g, const L& value, const L& step, int32_t n) {
        return value + (step * n & WholeComponents<L>(g));
    }
};

using GouraudCornerRecord = ScanCorner<int32_t, 4>;

// Whole-number ends to the span's 24.8 form.
inline GouraudEnd ToSpanForm(const GouraudEnd& end) {
    return GouraudEnd{end.x, {end.a[0], ToFixed8(end.a[1]), ToFixed8(end.a[2]), ToFixed8(end.a[3])}};
}

// Ends with components as 24.8 whole numbers (low byte 0).
void GouraudRow(int32_t y, const GouraudEnd& endA, const GouraudEnd& endB, RenderBand band) {
    ScanSpan<int32_t, 4> span;
    if (!SetUpSpan<GouraudRule, 4>(y, endA, endB, band, span)) {
        return;
    }
    // The three components as one packed group (lane 3 stays 0).
    GouraudRunScalar(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, span.a[0], span.step[0],
                     _mm_setr_epi32(span.a[1], span.a[2], span.a[3], 0),
                     _mm_setr_epi32(span.step[1], span.step[2], span.step[3], 0));
}

}  // namespace

void GouraudRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep, __m128i colour,
                      __m128i colourStep) {
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, z)) {
            pixels[k] = GouraudPixel(colour);
        }
        z = WrapAdd(z, zStep);
        colour = _mm_add_epi32(colour, colourStep);
    }
}

namespace {

// The pixel loop of a span whose depth and components lie packed in values
// (z, c1, c2, c3) with their per-pixel steps in steps, in groups of P
// (GouraudRun's loop with P = Lanes4): each attribute in one register, a
// lane per pixel, all stepped by a group at once.
template <typename P>
[[gnu::always_inline]] inline void GouraudGroups(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                                 const Lanes4& values, const Lanes4& steps) {
    PixelGroups<P, Lanes4, 4> run(PackedValues<4>{{values}}, PackedValues<4>{{steps}});
    RunPixelGroups<P>(
        count, room,
        [&](int32_t k, const auto& lanes) __attribute__((always_inline)) {
            const auto nearer = DepthTestStore(depths + k, run.template At<0>(lanes), lanes);
            if (nearer.AnySign()) {
                StorePixels(pixels + k,
                            GouraudPixels(run.template At<1>(lanes), run.template At<2>(lanes), run.template At<3>(lanes)),
                            nearer);
            }
        },
        [&]() __attribute__((always_inline)) { run.Next(); },
        [&](int32_t k) {
            const __m128i rest = _mm_setr_epi32(run.template First<1>(), run.template First<2>(), run.template First<3>(), 0);
            GouraudRunScalar(pixels + k, depths + k, count - k, run.template First<0>(), steps.First(), rest,
                             _mm_srli_si128(steps, 4));
        });
}

// The row of the shipped fills between two edges: SetUpLaneSpan (the
// components rounded down to whole numbers), then the pixel loop in place.
template <typename Rule, typename Edge, typename Groups>
[[gnu::always_inline]] inline void GouraudEdgeRow(int32_t y, const Edge& edgeA, const Edge& edgeB, Groups&& groups) {
    DrawEdgeRow(
        y, edgeA, edgeB,
        [](uint32_t* pixel, int32_t* depth, const PackedValues<4>& values) __attribute__((always_inline)) {
            if (DepthTestStore(depth, values[0].First())) {
                *pixel = GouraudPixel(_mm_srli_si128(values[0], 4));
            }
        },
        [&](uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, const PackedSpan<4>& span) {
            groups(pixels, depths, count, room, span.a[0].v, span.step[0].v);
        });
}

using GouraudAvxRule = AvxQuotientsRule<GouraudRule>;

inline PackedCorner<4> GouraudPackedCorner(const GouraudCorner& p) {
    return PackedCorner<4>{p.x, p.y, {{_mm_setr_epi32(p.z, p.c1, p.c2, p.c3)}}};
}

// FillTriangleGouraud with eight-pixel groups and the AVX quotients.
[[gnu::target("avx2"), gnu::flatten, gnu::noipa]] void FillTriangleGouraudWide(const GouraudCorner& a, const GouraudCorner& b,
                                                                   const GouraudCorner& c, RenderBand band) {
    using Edge = PackedEdge<GouraudAvxRule, 4>;
    WalkTriangle<Edge>(GouraudPackedCorner(a), GouraudPackedCorner(b), GouraudPackedCorner(c), band,
                       [](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((target("avx2"))) {
                           GouraudEdgeRow<GouraudAvxRule>(
                               y, edgeA, edgeB,
                               [](uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, __m128i values,
                                  __m128i steps) __attribute__((target("avx2"))) {
                                   GouraudGroups<Lanes8>(pixels, depths, count, room, values, steps);
                               });
                       });
}

// FillTriangleGouraud with four-pixel groups.
[[gnu::noipa]] void FillTriangleGouraudFour(const GouraudCorner& a, const GouraudCorner& b, const GouraudCorner& c,
                                               RenderBand band) {
    using Edge = PackedEdge<GouraudRule, 4>;
    WalkTriangle<Edge>(GouraudPackedCorner(a), GouraudPackedCorner(b), GouraudPackedCorner(c), band,
                       [](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((always_inline)) {
                           GouraudEdgeRow<GouraudRule>(y, edgeA, edgeB,
                                                       [](uint32_t* pixels, int32_t* depths, int32_t count,
                                                          int32_t room, __m128i values, __m128i steps)
                                                           __attribute__((always_inline)) {
                                                               GouraudGroups<Lanes4>(pixels, depths, count, room, values,
                                                                                    steps);
                                                           });
                       });
}

}  // namespace

void GouraudRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep,
                __m128i colour, __m128i colourStep) {
    // (z, c1, c2, c3): the components moved up one lane, the depth in lane 0.
    const __m128i values = _mm_insert_epi32(_mm_slli_si128(colour, 4), z, 0);
    const __m128i steps = _mm_insert_epi32(_mm_slli_si128(colourStep, 4), zStep, 0);
    GouraudGroups<Lanes4>(pixels, depths, count, room, values, steps);
}

void GouraudSpan(int32_t y, const GouraudEnd& endA, const GouraudEnd& endB, RenderBand band) {
    GouraudRow(y, ToSpanForm(endA), ToSpanForm(endB), band);
}

void FillTriangleGouraudScalar(const GouraudCorner& a, const GouraudCorner& b, const GouraudCorner& c,
                               RenderBand band) {
    const auto corner = [](const GouraudCorner& p) { return GouraudCornerRecord{p.x, p.y, {p.z, p.c1, p.c2, p.c3}}; };
    // The edge accumulators keep their fractions; the row gets the
    // components rounded down to whole numbers (v >> 8, still in 24.8).
    const auto whole = [](const GouraudEnd& end) {
        GouraudEnd cut = end;
        for (int k = 1; k < 4; ++k) {
            cut.a[k] = static_cast<int32_t>(static_cast<uint32_t>(end.a[k]) & ~0xFFu);
        }
        return cut;
    };
    ScanTriangle<GouraudRule, 4>(corner(a), corner(b), corner(c), band,
                                 [&](int32_t y, const GouraudEnd& endA, const GouraudEnd& endB) {
                                     GouraudRow(y, whole(endA), whole(endB), band);
                                 });
}

void FillTriangleGouraud(const GouraudCorner& a, const GouraudCorner& b, const GouraudCorner& c, RenderBand band) {
    // Two calls in tail position: this function keeps no frame of its own.
    if (Avx2PixelLoops()) {
        FillTriangleGouraudWide(a, b, c, band);
    } else {
        FillTriangleGouraudFour(a, b, c, band);
    }
}

}  // namespace quorvane
