// Double-texture triangles (draw mode 7): an EnvTable element times a
// TextureImage element, byte by byte, at interpolated coordinates.
// Depth-tested.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "render/FillBump.h"

namespace quorvane {

// The corners carry what the bump filler's carry: position, depth, texture
// coordinates (ut, vt) and environment coordinates (ue, ve). The edges and
// rows step as in the bump filler (BumpRule).
using DoubleTextureCorner = BumpCorner;
using DoubleTextureEnd = BumpEnd;

// Each byte of a times the matching byte of b, shifted right by 8: a
// multiplication, not a division by 255, so 255 x 255 gives 254.
inline uint32_t MultiplyBytes(uint32_t a, uint32_t b) {
    // The four bytes widened to 16-bit lanes, a's in their high byte: the
    // high half of the product (a x 256 x b) / 65536 is (a x b) >> 8.
    const __m128i zero = _mm_setzero_si128();
    const __m128i highA = _mm_unpacklo_epi8(zero, _mm_cvtsi32_si128(static_cast<int>(a)));
    const __m128i wideB = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_mulhi_epu16(highA, wideB), zero)));
}
// The byte-by-byte twin of MultiplyBytes.
inline uint32_t MultiplyBytesScalar(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        result |= ((((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu)) >> 8) << shift;
    }
    return result;
}

// MultiplyBytes of four pixels.
// (Each byte of a goes to the high byte of a 16-bit lane, as in
// MultiplyBytes: one high-half multiplication, no shift.)
inline __m128i MultiplyBytes4(__m128i a, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, a), _mm_unpacklo_epi8(b, zero));
    const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, a), _mm_unpackhi_epi8(b, zero));
    return _mm_packus_epi16(low, high);
}
// MultiplyBytes of eight pixels (the widening and the packing stay inside
// each half, so the pixels keep their order).
[[gnu::target("avx2")]] inline __m256i MultiplyBytes8(__m256i a, __m256i b) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, a), _mm256_unpacklo_epi8(b, zero));
    const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, a), _mm256_unpackhi_epi8(b, zero));
    return _mm256_packus_epi16(low, high);
}

// Fills the triangle in the rows of band. A pixel in front of the stored
// depth records it and gets envTable at row ve >> 8, column ue >> 8 (as in
// draw mode 3) times texture at row vt >> 8, column ut >> 8, each index
// modulo 262144; byte 3 is 0xFF. Writes FrameBuffer and DepthBuffer.
void FillTriangleDoubleTexture(const DoubleTextureCorner& a, const DoubleTextureCorner& b,
                               const DoubleTextureCorner& c, const uint32_t* envTable, const uint32_t* texture,
                               RenderBand band);
// The same triangle through the reference walk and the pixel-by-pixel
// loop: the twin that FillTriangleDoubleTexture must equal.
void FillTriangleDoubleTextureScalar(const DoubleTextureCorner& a, const DoubleTextureCorner& b,
                                     const DoubleTextureCorner& c, const uint32_t* envTable, const uint32_t* texture,
                                     RenderBand band);
// The pixel loop of a span, as BumpRun with the two tables multiplied. The
// four-wide version and its scalar twin give the same result (room as in
// BumpRun).
void DoubleTextureRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                      const int32_t (&a)[BumpAttributeCount], const int32_t (&step)[BumpAttributeCount],
                      const uint32_t* envTable, const uint32_t* texture);
void DoubleTextureRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[BumpAttributeCount],
                            const int32_t (&step)[BumpAttributeCount], const uint32_t* envTable,
                            const uint32_t* texture);
// Row y between two ends (endA from the long edge), right end exclusive.
void DoubleTextureSpan(int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB,
                       const uint32_t* envTable, const uint32_t* texture, RenderBand band);

}  // namespace quorvane
