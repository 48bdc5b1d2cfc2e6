// Bump-and-texture triangles (draw mode 8): the bump-displaced EnvTable
// lookup of draw mode 4 times a TextureImage element, byte by byte; BumpMap
// and the texture are addressed by two separately interpolated copies of the
// texture coordinates. Depth-tested.
#pragma once
#include <cstdint>

#include "render/FillDoubleTexture.h"

namespace quorvane {

// A corner: position, 16-bit depth, (ut, vt) for BumpMap, (ue, ve) for
// EnvTable and (us, vs) for the texture (the dispatcher passes the texture
// coordinates twice).
struct BumpTexturedCorner {
    int16_t x, y, z;
    int16_t ut, vt, ue, ve, us, vs;
};

// Attributes of a bump-and-texture row: the bump row's, then (us, vs).
enum BumpTexturedAttribute { BumpTexturedUs = BumpAttributeCount, BumpTexturedVs, BumpTexturedAttributeCount };

// One end of a row: column, a = {depth, ut, vt, ue, ve, us, vs}, all 24.8.
using BumpTexturedEnd = ScanEnd<int32_t, BumpTexturedAttributeCount>;

// The walk of this filler. Along an edge the depth follows FixedRule and the
// six table coordinates step by (to - from) / (dy / 255) in single precision,
// rounded to nearest (ties to even). Across a row all seven attributes, the
// depth included, step by (right - left) / dx in single precision, rounded
// likewise. A quotient out of the 32-bit range gives INT32_MIN.
struct BumpTexturedRule : FixedRule {
    template <typename L>
    [[gnu::always_inline]] static L EdgeStep(int g, L from, L to, int32_t dy) {
        const L coordinates = RoundedQuotients(to - from, static_cast<float>(dy) / 255.0f);
        return g == 0 ? coordinates.WithFirst(PlainStep(from.First(), to.First(), dy)) : coordinates;
    }
    template <typename L>
    [[gnu::always_inline]] static L SpanStep(int, L left, L right, int32_t dx) {
        return RoundedQuotients(right - left, static_cast<float>(dx));
    }
};

// The slopes of a height map (as BumpSlopes holds them) in the low 32 bits
// of each element and the texel at the same index in the high 32 bits: what
// a pixel of draw mode 8 reads at its bump position, in one 8-byte element.
// Built from BumpSlopes and TextureImage for every frame of that mode.
extern uint64_t BumpSlopeTexels[MapElements];
// BumpSlopeTexels elements first..end - 1 from the slopes and the texture.
void BuildBumpSlopeTexels(const uint32_t* slopes, const uint32_t* texture, uint32_t first, uint32_t end);
// Elements first and second of a BumpSlopeTexels table in one register.
[[gnu::always_inline]] inline __m128i ElementPair(const uint64_t* table, uint32_t first, uint32_t second) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + first));
    return _mm_insert_epi64(low, static_cast<int64_t>(table[second]), 1);
}

// The slopes and the texels of four elements of a BumpSlopeTexels table.
[[gnu::always_inline]] inline void GatherSlopeTexels4(const uint64_t* table, __m128i indices, __m128i& slopes,
                                                      __m128i& texels) {
    const LaneIndices at = SplitIndices(indices);
    const __m128 low = _mm_castsi128_ps(ElementPair(table, at.at[0], at.at[1]));
    const __m128 high = _mm_castsi128_ps(ElementPair(table, at.at[2], at.at[3]));
    slopes = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    texels = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}
// The same for eight elements.
[[gnu::target("avx2"), gnu::always_inline]] inline void GatherSlopeTexels8(const uint64_t* table, __m256i indices,
                                                                           __m256i& slopes, __m256i& texels) {
    const LaneIndices first = SplitIndices(_mm256_castsi256_si128(indices));
    const LaneIndices second = SplitIndices(_mm256_extracti128_si256(indices, 1));
    const auto pair = [table](uint32_t one, uint32_t other) { return ElementPair(table, one, other); };
    // Elements 0, 1 | 4, 5 and 2, 3 | 6, 7: one shuffle per half then puts
    // each half's lanes in pixel order.
    const __m256 low = _mm256_castsi256_ps(_mm256_inserti128_si256(
        _mm256_castsi128_si256(pair(first.at[0], first.at[1])), pair(second.at[0], second.at[1]), 1));
    const __m256 high = _mm256_castsi256_ps(_mm256_inserti128_si256(
        _mm256_castsi128_si256(pair(first.at[2], first.at[3])), pair(second.at[2], second.at[3]), 1));
    slopes = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    texels = _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Fills the triangle in the rows of band, the slopes of its height map and
// the texels taken from slopeTexels (BuildBumpSlopeTexels of that map's
// slopes and that texture). The corners' (us, vs) are their (ut, vt), as the
// dispatcher passes them: the texel is read at the bump position. A pixel in
// front of the stored depth records it; it is black (all four bytes 0) where
// the displaced environment position leaves the table, and otherwise that
// EnvTable element times the texel, all four bytes. Writes FrameBuffer and
// DepthBuffer. Four pixels at a time; with AVX2 a frame draws mode 8 through
// BumpSamples.h instead.
void FillTriangleBumpTexturedJoined(const BumpTexturedCorner& a, const BumpTexturedCorner& b,
                                    const BumpTexturedCorner& c, const uint64_t* slopeTexels,
                                    const uint32_t* envTable, RenderBand band);
// The same triangle from the height map and the texture themselves, the
// texture read at (us, vs) (row vs >> 8, column us >> 8, index modulo
// 262144), through the reference walk and the pixel-by-pixel loop: the twin
// that FillTriangleBumpTexturedJoined and the sampled fill of mode 8 must
// equal.
void FillTriangleBumpTexturedScalar(const BumpTexturedCorner& a, const BumpTexturedCorner& b,
                                    const BumpTexturedCorner& c, const uint8_t* bumpMap, const uint32_t* envTable,
                                    const uint32_t* texture, RenderBand band);
// The pixel loop of a span: count pixels, pixel k with its attributes at
// a + k x step (as in BumpTexturedEnd), written where it passes the depth
// test. The four-wide version and its scalar twin give the same result (room
// as in BumpRun).
void BumpTexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                     const int32_t (&a)[BumpTexturedAttributeCount], const int32_t (&step)[BumpTexturedAttributeCount],
                     const uint8_t* bumpMap, const uint32_t* envTable, const uint32_t* texture);
void BumpTexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count,
                           const int32_t (&a)[BumpTexturedAttributeCount],
                           const int32_t (&step)[BumpTexturedAttributeCount], const uint8_t* bumpMap,
                           const uint32_t* envTable, const uint32_t* texture);
// Row y between two ends (endA from the long edge), right end exclusive.
void BumpTexturedSpan(int32_t y, const BumpTexturedEnd& endA, const BumpTexturedEnd& endB, const uint8_t* bumpMap,
                      const uint32_t* envTable, const uint32_t* texture, RenderBand band);

}  // namespace quorvane
