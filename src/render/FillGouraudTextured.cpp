/*
 * Draws depth-tested triangles whose pixels are a texel scaled byte by byte by an interpolated
 * colour. Six attributes travel together in the order depth, c1, c2, c3, u, v, and the numbered
 * accesses to them depend on that order. The fill chooses at run time between an eight-lane and a
 * four-lane walk; both end in the same group template, which hands a tail without room to the
 * scalar loop. The scalar fill takes the reference walk to that same loop. Components keep their
 * 24.8 fractions while they step and are cut to whole numbers only when a pixel is coloured.
 */
#include "render/FillGouraudTextured.h"
#include "render/FillRows.h"

#include <immintrin.h>

#include "render/FillTextured.h"
#include "render/PixelLoops.h"

namespace quorvane {

namespace {

using GouraudTexturedCornerRecord = ScanCorner<int32_t, 6>;

// The texel modulated by the packed components (24.8, lane 3 zero): each
// byte is (texel byte x component) >> 8, the component rounded down and held
// to 0..255, in one packed 16-bit multiplication; so 255 under 255 gives 254
// and byte 3 is 0.
inline uint32_t ModulatedTexel(uint32_t texel, __m128i components) {
    const __m128i zero = _mm_setzero_si128();
    // The arithmetic shift keeps the sign, so a component that has stepped below 0 stays negative
    // and is held to 0 next. A logical shift would turn it into a large number and so into 255.
    const __m128i whole = _mm_srai_epi32(components, 8);
    // The signed pack to 16 bits and the unsigned pack to bytes do the holding, and the unpack
    // widens the bytes again for the multiplication. A component of 76800 is 300 after the shift
    // and becomes 255; one of -256 is -1 and becomes 0.
    const __m128i held = _mm_unpacklo_epi8(_mm_packus_epi16(_mm_packs_epi32(whole, zero), zero), zero);
    const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(texel)), zero);
    // The largest product, 255 x 255 = 65025, still fits 16 unsigned bits, so the low half is the
    // whole product. The shift must be the logical one, as products from 32768 up have the top bit
    // set. For 200 under 128 the result is 25600 >> 8 = 100.
    const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(bytes, held), 8);
    // No product exceeds 254 after the shift, so this pack only narrows.
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(product, zero)));
}

// Each byte of four texels times the matching byte of four colours, >> 8.
inline __m128i MultiplyTexels4(__m128i texels, __m128i colours) {
    // Interleaving with zero widens bytes to 16 bits; low takes pixels 0 and 1, high takes 2 and
    // 3.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi8(colours, zero)), 8);
    const __m128i high =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi8(colours, zero)), 8);
    // The pack puts low before high, which restores the pixel order.
    return _mm_packus_epi16(low, high);
}

// Shared by the span function and the scalar fill, which differ only in the run they pass. The run
// gets the components as one register with lane 3 at 0, and the coordinates one by one.
template <typename Run>
void GouraudTexturedRow(int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB,
                        const uint32_t* texture, RenderBand band, Run&& run) {
    ScanSpan<int32_t, 6> span;
    if (!SetUpSpan<FixedRule, 6>(y, endA, endB, band, span)) {
        return;
    }
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x, span.a[0], span.step[0],
        _mm_setr_epi32(span.a[1], span.a[2], span.a[3], 0), _mm_setr_epi32(span.step[1], span.step[2], span.step[3], 0),
        span.a[4], span.step[4], span.a[5], span.step[5], texture);
}

}  // namespace

void GouraudTexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep,
                              __m128i components, __m128i componentStep, Fixed8 u, Fixed8 uStep, Fixed8 v,
                              Fixed8 vStep, const uint32_t* texture) {
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, z)) {
            // The texel is looked up only for a pixel that passed the depth test. Byte 3 of the
            // stored pixel is 0, as no opaque byte is added.
            pixels[k] = ModulatedTexel(texture[TableIndex(u, v)], components);
        }
        z = WrapAdd(z, zStep);
        // Steps the three components in one addition that wraps in each lane; lane 3 stays 0
        // because its step is 0. Like the other steps it runs for hidden pixels too.
        components = _mm_add_epi32(components, componentStep);
        u = WrapAdd(u, uStep);
        v = WrapAdd(v, vStep);
    }
}

namespace {

using GouraudTexturedValues = PackedValues<6>;

// MultiplyTexels4 on eight texels and colours (each half of the registers
// as four).
[[gnu::target("avx2")]] inline Lanes8 MultiplyTexels(Lanes8 texels, Lanes8 colours) {
    // The AVX2 unpacks and the pack work within each 128-bit half. So low holds pixels 0, 1, 4, 5
    // and high 2, 3, 6, 7, and the pack returns them in order 0 to 7 without a permute.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(texels, zero), _mm256_unpacklo_epi8(colours, zero)), 8);
    const __m256i high = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(texels, zero), _mm256_unpackhi_epi8(colours, zero)), 8);
    return _mm256_packus_epi16(low, high);
}
// The overload lets the group loop below call one name and get the version for its lane type.
[[gnu::always_inline]] inline Lanes4 MultiplyTexels(const Lanes4& texels, const Lanes4& colours) {
    return MultiplyTexels4(texels, colours);
}

// The loop of a row in groups of P from the span's values and per-pixel
// steps (depth, c1, c2, c3, u, v; groups of Lane); the last pixels without
// room for a group take the scalar loop.
template <typename P, typename Lane>
[[gnu::always_inline]] inline void GouraudTexturedGroups(uint32_t* pixels, int32_t* depths, int32_t count,
                                                         int32_t room, const LaneValues<Lane, 6>& a,
                                                         const LaneValues<Lane, 6>& step, const uint32_t* texture) {
    // P is the number of pixels drawn at once, Lane the register type the six attributes arrive
    // in. They are separate parameters because the walk decides the second.
    PixelGroups<P, Lane, 6> run(a, step);
    RunPixelGroups<P>(
        count, room,
        [&](int32_t k, const auto& lanes) __attribute__((always_inline)) {
            const auto nearer = DepthTestStore(depths + k, run.template At<0>(lanes), lanes);
            if (nearer.AnySign()) {
                // Each pixel's components as the bytes c1, c2, c3, 0, rounded
                // down and held to 0..255 (as in GouraudRun), then byte by
                // byte times the texel in 16-bit lanes.
                StorePixels(pixels + k,
                            MultiplyTexels(TableTexels(texture, run.template At<4>(lanes), run.template At<5>(lanes)),
                                           GouraudPixels(run.template At<1>(lanes), run.template At<2>(lanes),
                                                         run.template At<3>(lanes))),
                            nearer);
            }
        },
        [&]() __attribute__((always_inline)) { run.Next(); },
        [&](int32_t k) {
            // A tail without room is rare: the steps come out of their
            // registers only here.
            const __m128i rest = _mm_setr_epi32(run.template First<1>(), run.template First<2>(), run.template First<3>(), 0);
            // These are steps per pixel, not per group, since the scalar loop moves one pixel at a
            // time.
            const __m128i componentStep =
                _mm_setr_epi32(run.template Step<1>(), run.template Step<2>(), run.template Step<3>(), 0);
            GouraudTexturedRunScalar(pixels + k, depths + k, count - k, run.template First<0>(), run.template Step<0>(),
                                     rest, componentStep, run.template First<4>(), run.template Step<4>(),
                                     run.template First<5>(), run.template Step<5>(), texture);
        });
}

// The packed groups of a run's values: depth and the components (lanes 0..2
// of components) in the first, the coordinates in the second.
GouraudTexturedValues PackGouraudTextured(Fixed8 z, __m128i components, Fixed8 u, Fixed8 v) {
    // The shift by 4 bytes moves c1, c2, c3 to lanes 1 to 3 and drops the old lane 3; z then takes
    // lane 0. Values and steps are both packed here, so their lanes always correspond.
    return GouraudTexturedValues{{_mm_insert_epi32(_mm_slli_si128(components, 4), z, 0), _mm_setr_epi32(u, v, 0, 0)}};
}

// The corner's values (z, c1, c2, c3, u, v) in lanes 0..5 of a wide corner,
// straight from its eight 16-bit fields.
static_assert(sizeof(GouraudTexturedCorner) == 16);
[[gnu::target("avx2")]] inline WideCorner<6> WideGouraudTexturedCorner(const GouraudTexturedCorner& p) {
    // Reads the whole 16-byte corner and sign-extends its fields to 32 bits. This depends on the
    // field order x, y, z, c1, c2, c3, u, v; a reordered or enlarged struct would put values in
    // the wrong lanes.
    const __m256i fields = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&p)));
    // Fields 2 to 7 move down to lanes 0 to 5, leaving out x and y. Index 0 in the last two places
    // is a filler that copies x there.
    const __m256i values = _mm256_permutevar8x32_epi32(fields, _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 0));
    // Mask 0xC0 has bits 6 and 7 set, so those two lanes are replaced by 0.
    return WideCorner<6>{p.x, p.y, {{_mm256_blend_epi32(values, _mm256_setzero_si256(), 0xC0)}}};
}

// Holds AVX2 instructions, so it may be called only after Avx2PixelLoops() has returned true.
[[gnu::target("avx2"), gnu::flatten]] void FillTriangleGouraudTexturedWide(const GouraudTexturedCorner& a,
                                                             const GouraudTexturedCorner& b,
                                                             const GouraudTexturedCorner& c, const uint32_t* texture,
                                                             RenderBand band) {
    using Edge = WideEdge<FixedRule, 6>;
    WalkTriangle<Edge>(
        WideGouraudTexturedCorner(a), WideGouraudTexturedCorner(b), WideGouraudTexturedCorner(c), band,
        [texture](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((target("avx2"))) {
                WideSpan<6> span;
                // A row without pixels ends only this call of the lambda; the walk goes on with
                // the next row.
                if (!SetUpLaneSpan(edgeA, edgeB, span)) {
                    return;
                }
                GouraudTexturedGroups<Lanes8>(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x,
                                              Layout.RenderWidth - span.x, span.a, span.step, texture);
            });
}

}  // namespace

// Takes the same arguments as the scalar run plus room, in the order in which GouraudTexturedRow
// passes them. Change the two lists together.
void GouraudTexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep,
                        __m128i components, __m128i componentStep, Fixed8 u, Fixed8 uStep, Fixed8 v, Fixed8 vStep,
                        const uint32_t* texture) {
    GouraudTexturedGroups<Lanes4>(pixels, depths, count, room, PackGouraudTextured(z, components, u, v),
                                  PackGouraudTextured(zStep, componentStep, uStep, vStep), texture);
}

// One row between two given ends, drawn in groups of four whatever the processor offers.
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
                                   // This adapter drops the room argument, which the
                                   // pixel-by-pixel loop has no use for.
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
    if (Avx2PixelLoops()) {
        FillTriangleGouraudTexturedWide(a, b, c, texture, band);
        // Without this return the triangle would go through the four-lane walk as well.
        return;
    }
    // Depth and components fill the first group and u, v begin the second, so they count as
    // attributes 4 and 5, the same numbers as in the wide corner.
    const auto corner = [](const GouraudTexturedCorner& p) {
        return PackedCorner<6>{p.x, p.y, {{_mm_setr_epi32(p.z, p.c1, p.c2, p.c3), _mm_setr_epi32(p.u, p.v, 0, 0)}}};
    };
    using Edge = PackedEdge<FixedRule, 6>;
    WalkTriangle<Edge>(
        corner(a), corner(b), corner(c), band,
        [texture](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((always_inline)) {
            PackedSpan<6> span;
            if (!SetUpLaneSpan(edgeA, edgeB, span)) {
                return;
            }
            // Count ends with the span but room with the frame row: at width 640 a span from 630
            // to 637 has count 7 and room 10, so a second group of four still fits in the row.
            GouraudTexturedGroups<Lanes4>(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x,
                                          Layout.RenderWidth - span.x, span.a, span.step, texture);
        });
}

}  // namespace quorvane
