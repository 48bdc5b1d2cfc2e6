// Texture-mapped triangles: a 512 x 512 table sampled at affinely
// interpolated coordinates, nearest element, depth-tested. Draw modes 5
// (TextureImage), 3 (EnvTable) and the backdrop of the shadow pass.
#pragma once
#include <cstdint>

#include "render/ScanConvert.h"

namespace quorvane {

// A corner with table coordinates: pixel position, 16-bit depth, u (column)
// and v (row) of the table.
struct TexturedCorner {
    int16_t x, y, z;
    int16_t u, v;
};

// One end of a textured row: column, a = {depth, u, v}, all 24.8.
using TexturedEnd = ScanEnd<int32_t, 3>;

// The table element at 24.8 coordinates (u, v): row v >> 8, column u >> 8,
// the index taken modulo 262144 so that it never leaves the table.
inline uint32_t TableIndex(Fixed8 u, Fixed8 v) {
    return ((static_cast<uint32_t>(Fixed8Floor(v)) << 9) + static_cast<uint32_t>(Fixed8Floor(u))) & 0x3FFFFu;
}

// TableIndex of four pixels' coordinates.
inline __m128i TableIndices(__m128i u, __m128i v) {
    const __m128i row = _mm_slli_epi32(_mm_srai_epi32(v, 8), 9);
    return _mm_and_si128(_mm_add_epi32(row, _mm_srai_epi32(u, 8)), _mm_set1_epi32(0x3FFFF));
}
// The four 32-bit lanes of indices as unsigned values, taken out of the
// vector register two at a time (one 64-bit move per pair): half the moves
// from vector to general registers of one move per lane, which are what a
// table look-up of several lanes waits on.
struct LaneIndices {
    uint32_t at[4];
};
[[gnu::always_inline]] inline LaneIndices SplitIndices(__m128i indices) {
    const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(indices));
    const uint64_t high = static_cast<uint64_t>(_mm_extract_epi64(indices, 1));
    return {{static_cast<uint32_t>(low), static_cast<uint32_t>(low >> 32), static_cast<uint32_t>(high),
             static_cast<uint32_t>(high >> 32)}};
}

// The four elements of table at indices (each 0 or more, taken as unsigned).
inline __m128i Gather4(const uint32_t* table, __m128i indices) {
    const LaneIndices i = SplitIndices(indices);
    const auto at = [table](uint32_t index) { return static_cast<int32_t>(table[index]); };
    return _mm_setr_epi32(at(i.at[0]), at(i.at[1]), at(i.at[2]), at(i.at[3]));
}

// TableIndex of eight pixels' coordinates.
[[gnu::target("avx2")]] inline __m256i TableIndices8(__m256i u, __m256i v) {
    const __m256i row = _mm256_slli_epi32(_mm256_srai_epi32(v, 8), 9);
    return _mm256_and_si256(_mm256_add_epi32(row, _mm256_srai_epi32(u, 8)), _mm256_set1_epi32(0x3FFFF));
}
// The eight elements of table at indices (each 0..262143), read one by one:
// measured faster here than the processor's gather instruction.
[[gnu::target("avx2")]] inline __m256i Gather8(const uint32_t* table, __m256i indices) {
    const LaneIndices low = SplitIndices(_mm256_castsi256_si128(indices));
    const LaneIndices high = SplitIndices(_mm256_extracti128_si256(indices, 1));
    const auto get = [table](uint32_t i) { return static_cast<int32_t>(table[i]); };
    return _mm256_setr_epi32(get(low.at[0]), get(low.at[1]), get(low.at[2]), get(low.at[3]), get(high.at[0]),
                             get(high.at[1]), get(high.at[2]), get(high.at[3]));
}

// Fills the triangle with elements of table in the rows of band. A corner
// coordinate below 0 or above 511 skips the whole triangle. Texels are
// copied whole, byte 3 included. Writes FrameBuffer and DepthBuffer. Eight
// pixels at a time where the processor has AVX2, four otherwise.
void FillTriangleTextured(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                          const uint32_t* table, RenderBand band);
// The same triangle through the reference walk and the pixel-by-pixel
// loop: the twin that FillTriangleTextured must equal.
void FillTriangleTexturedScalar(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                                const uint32_t* table, RenderBand band);
// The pixel loop of a span: count pixels, pixel k at depth z + k x zStep and
// coordinates (u + k x uStep, v + k x vStep), 24.8, written with its table
// element where it passes the depth test. The four-wide version and its
// scalar twin give the same result; the four-wide one may read and write
// back unchanged the pixels up to room (>= count) from the first.
void TexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep, Fixed8 u,
                 Fixed8 uStep, Fixed8 v, Fixed8 vStep, const uint32_t* table);
void TexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep, Fixed8 u,
                       Fixed8 uStep, Fixed8 v, Fixed8 vStep, const uint32_t* table);
// Row y between two ends (endA from the long edge), right end exclusive.
void TexturedSpan(int32_t y, const TexturedEnd& endA, const TexturedEnd& endB, const uint32_t* table,
                  RenderBand band);

}  // namespace quorvane
