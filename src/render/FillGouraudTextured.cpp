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

}  // namespace

void GouraudTexturedSpan(int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB,
                         const uint32_t* texture, RenderBand band) {
    ScanSpan<int32_t, 6> span;
    if (!SetUpSpan<FixedRule, 6>(y, endA, endB, band, span)) {
        return;
    }
    uint32_t* pixels = FrameRow(y);
    int32_t* depths = DepthRow(y);
    Fixed8 z = span.a[0];
    __m128i components = _mm_setr_epi32(span.a[1], span.a[2], span.a[3], 0);
    const __m128i componentStep = _mm_setr_epi32(span.step[1], span.step[2], span.step[3], 0);
    Fixed8 u = span.a[4];
    Fixed8 v = span.a[5];
    for (int32_t x = span.x; x < span.end; ++x) {
        if (DepthTestStore(depths + x, z)) {
            pixels[x] = ModulatedTexel(texture[TableIndex(u, v)], components);
        }
        z = WrapAdd(z, span.step[0]);
        components = _mm_add_epi32(components, componentStep);
        u = WrapAdd(u, span.step[4]);
        v = WrapAdd(v, span.step[5]);
    }
}

void FillTriangleGouraudTextured(const GouraudTexturedCorner& a, const GouraudTexturedCorner& b,
                                 const GouraudTexturedCorner& c, const uint32_t* texture, RenderBand band) {
    const auto corner = [](const GouraudTexturedCorner& p) {
        return GouraudTexturedCornerRecord{p.x, p.y, {p.z, p.c1, p.c2, p.c3, p.u, p.v}};
    };
    ScanTriangle<FixedRule, 6>(corner(a), corner(b), corner(c), band,
                               [&](int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB) {
                                   GouraudTexturedSpan(y, endA, endB, texture, band);
                               });
}

}  // namespace quorvane
