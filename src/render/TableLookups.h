// The table look-ups the fillers share: element indices from 24.8
// coordinates, gathers of four and eight elements, the byte-by-byte product
// of two colours, and the per-frame tables that bump-mapped pixels read
// (slopes, slopes with texels, the environment by columns). Every 512 x 512
// table index is taken modulo 262144, so it never leaves the table.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "mesh/Buffers.h"
#include "render/Lanes.h"

namespace quorvane {

// Rows and depths of the render area.
inline uint32_t* FrameRow(int32_t y) { return Layout.FrameBuffer + static_cast<size_t>(y) * Layout.RenderWidth; }
inline int32_t* DepthRow(int32_t y) {
    return reinterpret_cast<int32_t*>(Layout.DepthBuffer) + static_cast<size_t>(y) * Layout.RenderWidth;
}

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

// The per-frame tables that bump-mapped pixels read, each built from the
// maps before the faces that read it are drawn (FillBump.cpp).
struct BumpTablesRecord {
    // The slopes of a height map at every element, as BumpEnvIndex forms
    // them: gx in the low 16 bits, gy in the high 16 bits, each -255..255 as
    // a signed 16-bit value. Built from BumpMap for every frame of draw modes
    // 4 and 8, so that a pixel looks up one element instead of four heights.
    alignas(64) uint32_t BumpSlopes[MapElements] = {};
    // EnvTable by columns: element column x 512 + row is EnvTable element
    // row x 512 + column. Along a row of the screen the environment row (from
    // the normal's x) moves and the column hardly does, so the deferred
    // shading of modes 4 and 8 reads this copy, where those elements lie side
    // by side.
    alignas(64) uint32_t EnvByColumn[MapElements] = {};
    // The slopes of a height map (as BumpSlopes holds them) in the low 32
    // bits of each element and the texel at the same index in the high 32
    // bits: what a pixel of draw mode 8 reads at its bump position, in one
    // 8-byte element. Built from BumpSlopes and TextureImage for every frame
    // of that mode.
    alignas(64) uint64_t BumpSlopeTexels[MapElements] = {};
};
extern BumpTablesRecord BumpTables;  // filled in place by the bump fills, a frame's tables
// BumpSlopes elements first..end - 1 from bumpMap (the neighbours wrap round
// the map by index, as in BumpEnvIndex).
void BuildBumpSlopes(const uint8_t* bumpMap, uint32_t first, uint32_t end);
// The EnvByColumn elements of EnvTable rows firstRow..endRow - 1 from envTable.
void BuildEnvByColumn(const uint32_t* envTable, uint32_t firstRow, uint32_t endRow);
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

}  // namespace quorvane
