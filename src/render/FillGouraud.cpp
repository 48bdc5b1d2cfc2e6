#include "render/FillGouraud.h"
#include "render/FillRows.h"

#include <immintrin.h>

namespace quorvane {

namespace {

// Edges carry the components in 24.8; a span works on them in 24.8 too, but
// starts from whole numbers (the fraction cut off, cL x 256) and a left clip
// moves them on by whole numbers only, as if cL += (step x n) >> 8.
template <typename L>
L WholeComponents(int g) {
    return PerAttribute<L>(g, [](int k) { return k == 0 ? -1 : ~0xFF; });
}
struct GouraudRule : FixedRule {
    template <typename L>
    [[gnu::always_inline]] static L ClipAdvance(int g, L value, L step, int32_t n) {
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

void GouraudRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep,
                __m128i colour, __m128i colourStep) {
    // Four pixels a group: depths in one register, each component in one (a
    // lane per pixel), all stepped by four pixels at once.
    __m128i depth = LaneSteps(z, zStep);
    __m128i c1 = LaneStepsOf<0>(colour, colourStep);
    __m128i c2 = LaneStepsOf<1>(colour, colourStep);
    __m128i c3 = LaneStepsOf<2>(colour, colourStep);
    const __m128i depthGroupStep = _mm_set1_epi32(WrapMul(zStep, 4));
    const __m128i c1GroupStep = GroupStepOf<0>(colourStep);
    const __m128i c2GroupStep = GroupStepOf<1>(colourStep);
    const __m128i c3GroupStep = GroupStepOf<2>(colourStep);
    // After the packs the bytes are c1 of the four pixels, then c3, then c2,
    // then zeros; this order puts each pixel's c1, c2, c3, 0 together.
    const __m128i order = _mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
    RunGroups(
        count, room,
        [&](int32_t k, __m128i lanes) {
            const __m128i nearer = DepthTestStore4(depths + k, depth, lanes);
            if (AnyLane(nearer)) {
                // Rounded down and held to 0..255 by the saturating packs, as
                // GouraudPixel does for one pixel.
                const __m128i low = _mm_packs_epi32(_mm_srai_epi32(c1, 8), _mm_srai_epi32(c3, 8));
                const __m128i high = _mm_packs_epi32(_mm_srai_epi32(c2, 8), _mm_setzero_si128());
                StorePixels4(pixels + k, _mm_shuffle_epi8(_mm_packus_epi16(low, high), order), nearer);
            }
            depth = _mm_add_epi32(depth, depthGroupStep);
            c1 = _mm_add_epi32(c1, c1GroupStep);
            c2 = _mm_add_epi32(c2, c2GroupStep);
            c3 = _mm_add_epi32(c3, c3GroupStep);
        },
        [&](int32_t k) {
            const __m128i rest = _mm_setr_epi32(_mm_cvtsi128_si32(c1), _mm_cvtsi128_si32(c2), _mm_cvtsi128_si32(c3), 0);
            GouraudRunScalar(pixels + k, depths + k, count - k, _mm_cvtsi128_si32(depth), zStep, rest, colourStep);
        });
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
    using Values = PackedValues<4>;
    using Edge = PackedEdge<GouraudRule, 4>;
    const auto corner = [](const GouraudCorner& p) {
        return PackedCorner<4>{p.x, p.y, {{_mm_setr_epi32(p.z, p.c1, p.c2, p.c3)}}};
    };
    WalkTriangle<Edge>(
        corner(a), corner(b), corner(c), band,
        [](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((always_inline)) {
            // The row gets the components rounded down to whole numbers.
            const Lanes4 whole = WholeComponents<Lanes4>(0);
            const Values wholeA{{edgeA.a[0] & whole}};
            const Values wholeB{{edgeB.a[0] & whole}};
            PackedSpan<4> span;
            if (!SetUpLaneSpan<GouraudRule, Lanes4, 4>(Fixed8Floor(edgeA.x), wholeA, Fixed8Floor(edgeB.x), wholeB,
                                                      span)) {
                return;
            }
            const __m128i values = span.a[0];
            const __m128i steps = span.step[0];
            // Lanes 1..3 to 0..2: the components, lane 3 zero.
            const __m128i colour = _mm_srli_si128(values, 4);
            const __m128i colourStep = _mm_srli_si128(steps, 4);
            GouraudRun(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, RenderWidth - span.x,
                       _mm_cvtsi128_si32(values), _mm_cvtsi128_si32(steps), colour, colourStep);
        });
}

}  // namespace quorvane
