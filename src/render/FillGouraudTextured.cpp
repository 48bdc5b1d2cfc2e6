#include "render/FillGouraudTextured.h"

#include <immintrin.h>

#include "render/FillTextured.h"

namespace quorvane {

namespace {

using GouraudTexturedCornerRecord = ScanCorner<int32_t, 6>;

// The texel modulated by the packed components (24.8, lane 3 zero): each
// byte is (texel byte x component) >> 8, the component rounded down and held
// to 0..255, in one packed 16-bit multiplication; so 255 under 255 gives 254
// and byte 3 is 0.
inline uint32_t ModulatedTexel(uint32_t texel, __m128i components) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i whole = _mm_srai_epi32(components, 8);
    const __m128i held = _mm_unpacklo_epi8(_mm_packus_epi16(_mm_packs_epi32(whole, zero), zero), zero);
    const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(texel)), zero);
    const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(bytes, held), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(product, zero)));
}

// Each byte of four texels times the matching byte of four colours, >> 8.
inline __m128i MultiplyTexels4(__m128i texels, __m128i colours) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi8(colours, zero)), 8);
    const __m128i high =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi8(colours, zero)), 8);
    return _mm_packus_epi16(low, high);
}

template <typename Run>
void GouraudTexturedRow(int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB,
                        const uint32_t* texture, RenderBand band, Run&& run) {
    ScanSpan<int32_t, 6> span;
    if (!SetUpSpan<FixedRule, 6>(y, endA, endB, band, span)) {
        return;
    }
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, RenderWidth - span.x, span.a[0], span.step[0],
        _mm_setr_epi32(span.a[1], span.a[2], span.a[3], 0), _mm_setr_epi32(span.step[1], span.step[2], span.step[3], 0),
        span.a[4], span.step[4], span.a[5], span.step[5], texture);
}

}  // namespace

void GouraudTexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep,
                              __m128i components, __m128i componentStep, Fixed8 u, Fixed8 uStep, Fixed8 v,
                              Fixed8 vStep, const uint32_t* texture) {
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, z)) {
            pixels[k] = ModulatedTexel(texture[TableIndex(u, v)], components);
        }
        z = WrapAdd(z, zStep);
        components = _mm_add_epi32(components, componentStep);
        u = WrapAdd(u, uStep);
        v = WrapAdd(v, vStep);
    }
}

namespace {

using GouraudTexturedValues = PackedValues<6>;

// The four-wide loop of a row, from the span's packed values and steps
// (depth, c1, c2, c3 in the first group, u, v in the second); the last
// pixels without room for a group take the scalar loop.
[[gnu::always_inline]] inline void GouraudTexturedRunPacked(uint32_t* pixels, int32_t* depths, int32_t count,
                                                            int32_t room, const GouraudTexturedValues& a,
                                                            const GouraudTexturedValues& step,
                                                            const uint32_t* texture) {
    __m128i depth = PixelLanes<0>(a, step);
    __m128i c1 = PixelLanes<1>(a, step);
    __m128i c2 = PixelLanes<2>(a, step);
    __m128i c3 = PixelLanes<3>(a, step);
    __m128i us = PixelLanes<4>(a, step);
    __m128i vs = PixelLanes<5>(a, step);
    const __m128i depthGroupStep = GroupStepLanes<0>(step);
    const __m128i c1GroupStep = GroupStepLanes<1>(step);
    const __m128i c2GroupStep = GroupStepLanes<2>(step);
    const __m128i c3GroupStep = GroupStepLanes<3>(step);
    const __m128i uGroupStep = GroupStepLanes<4>(step);
    const __m128i vGroupStep = GroupStepLanes<5>(step);
    const __m128i order = _mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
    const __m128i zero = _mm_setzero_si128();
    RunGroups(
        count, room,
        [&](int32_t k, __m128i lanes) __attribute__((always_inline)) {
            const __m128i nearer = DepthTestStore4(depths + k, depth, lanes);
            if (AnyLane(nearer)) {
                const __m128i texels = Gather4(texture, TableIndices(us, vs));
                // Each pixel's components as the bytes c1, c2, c3, 0, rounded
                // down and held to 0..255 (as in GouraudRun), then byte by
                // byte times the texel in 16-bit lanes.
                const __m128i low = _mm_packs_epi32(_mm_srai_epi32(c1, 8), _mm_srai_epi32(c3, 8));
                const __m128i high = _mm_packs_epi32(_mm_srai_epi32(c2, 8), zero);
                const __m128i colours = _mm_shuffle_epi8(_mm_packus_epi16(low, high), order);
                StorePixels4(pixels + k, MultiplyTexels4(texels, colours), nearer);
            }
            depth = _mm_add_epi32(depth, depthGroupStep);
            c1 = _mm_add_epi32(c1, c1GroupStep);
            c2 = _mm_add_epi32(c2, c2GroupStep);
            c3 = _mm_add_epi32(c3, c3GroupStep);
            us = _mm_add_epi32(us, uGroupStep);
            vs = _mm_add_epi32(vs, vGroupStep);
        },
        [&](int32_t k) {
            // A tail without room is rare: the steps come out of their
            // registers only here.
            const __m128i rest = _mm_setr_epi32(_mm_cvtsi128_si32(c1), _mm_cvtsi128_si32(c2), _mm_cvtsi128_si32(c3), 0);
            const __m128i componentStep = _mm_srli_si128(step.g[0], 4);
            GouraudTexturedRunScalar(pixels + k, depths + k, count - k, _mm_cvtsi128_si32(depth),
                                     _mm_cvtsi128_si32(step.g[0]), rest, componentStep, _mm_cvtsi128_si32(us),
                                     _mm_cvtsi128_si32(step.g[1]), _mm_cvtsi128_si32(vs),
                                     _mm_extract_epi32(step.g[1], 1), texture);
        });
}

// The packed groups of a run's values: depth and the components (lanes 0..2
// of components) in the first, the coordinates in the second.
GouraudTexturedValues PackGouraudTextured(Fixed8 z, __m128i components, Fixed8 u, Fixed8 v) {
    return GouraudTexturedValues{{_mm_insert_epi32(_mm_slli_si128(components, 4), z, 0), _mm_setr_epi32(u, v, 0, 0)}};
}

}  // namespace

void GouraudTexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep,
                        __m128i components, __m128i componentStep, Fixed8 u, Fixed8 uStep, Fixed8 v, Fixed8 vStep,
                        const uint32_t* texture) {
    GouraudTexturedRunPacked(pixels, depths, count, room, PackGouraudTextured(z, components, u, v),
                             PackGouraudTextured(zStep, componentStep, uStep, vStep), texture);
}

void GouraudTexturedSpan(int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB,
                         const uint32_t* texture, RenderBand band) {
    GouraudTexturedRow(y, endA, endB, texture, band, GouraudTexturedRun);
}

void FillTriangleGouraudTexturedScalar(const GouraudTexturedCorner& a, const GouraudTexturedCorner& b,
                                       const GouraudTexturedCorner& c, const uint32_t* texture, RenderBand band) {
    const auto corner = [](const GouraudTexturedCorner& p) {
        return GouraudTexturedCornerRecord{p.x, p.y, {p.z, p.c1, p.c2, p.c3, p.u, p.v}};
    };
    ScanTriangle<FixedRule, 6>(corner(a), corner(b), corner(c), band,
                               [&](int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB) {
                                   GouraudTexturedRow(y, endA, endB, texture, band,
                                                      [](uint32_t* p, int32_t* d, int32_t n, int32_t, Fixed8 z,
                                                         Fixed8 zs, __m128i c, __m128i cs, Fixed8 u, Fixed8 us,
                                                         Fixed8 v, Fixed8 vs, const uint32_t* t) {
                                                          GouraudTexturedRunScalar(p, d, n, z, zs, c, cs, u, us, v,
                                                                                   vs, t);
                                                      });
                               });
}

void FillTriangleGouraudTextured(const GouraudTexturedCorner& a, const GouraudTexturedCorner& b,
                                 const GouraudTexturedCorner& c, const uint32_t* texture, RenderBand band) {
    using Values = PackedValues<6>;
    const auto corner = [](const GouraudTexturedCorner& p) {
        return PackedCorner<6>{p.x, p.y, {{_mm_setr_epi32(p.z, p.c1, p.c2, p.c3), _mm_setr_epi32(p.u, p.v, 0, 0)}}};
    };
    ScanTrianglePacked<FixedPackedRule, 6>(
        corner(a), corner(b), corner(c), band,
        [texture](int32_t y, int32_t xA, const Values& aA, int32_t xB, const Values& aB) __attribute__((always_inline)) {
            PackedSpan<6> span;
            if (!SetUpSpanPacked<FixedPackedRule, 6>(xA, aA, xB, aB, span)) {
                return;
            }
            GouraudTexturedRunPacked(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x,
                                     RenderWidth - span.x, span.a, span.step, texture);
        });
}

}  // namespace quorvane
