// The inside of the filler families: their row ends, their rules, their
// row routines and pixel loops, the four-wide table look-ups of the bump
// families. Included by the fillers and by the tests that reach a row or a
// pixel loop directly; the rest of the program sees only the filler headers
// (a corner type, a fill and its twin).
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "render/FillBump.h"
#include "render/FillBumpTextured.h"
#include "render/FillDoubleTexture.h"
#include "render/FillFlat.h"
#include "render/FillGouraud.h"
#include "render/FillGouraudTextured.h"
#include "render/FillTextured.h"
#include "render/ScanConvert.h"
#include "render/TableLookups.h"

namespace quorvane {

// The pixel-by-pixel loop of a row of N attributes (attribute 0 the depth)
// from their values a and per-pixel steps: pixel(k, values) for each of the
// count pixels whose depth passes DepthTestStore, every value stepped after
// each pixel. The twins' loops and the rare tails of the group loops.
template <int N, typename Pixel>
[[gnu::always_inline]] inline void RunPixelsScalar(int32_t* depths, int32_t count, const int32_t (&a)[N],
                                                   const int32_t (&step)[N], Pixel&& pixel) {
    int32_t v[N];
    for (int i = 0; i < N; ++i) {
        v[i] = a[i];
    }
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, v[0])) {
            pixel(k, static_cast<const int32_t(&)[N]>(v));
        }
        for (int i = 0; i < N; ++i) {
            v[i] = WrapAdd(v[i], step[i]);
        }
    }
}

// Flat (modes 1 and 10).
// Row y from column xA (24.8 depth zA) to column xB (depth zB), right end
// exclusive, clipped to the render area and the band.
void FlatSpan(int32_t y, int32_t xA, Fixed8 zA, int32_t xB, Fixed8 zB, uint32_t colour, RenderBand band);

// Row y of a mode 10 triangle, clipped to the render area and the band.
void FlatSpanFloat(int32_t y, int32_t xA, float zA, int32_t xB, float zB, uint32_t colour, RenderBand band);

// The pixel loops of the two spans: count pixels from pixels/depths, pixel k
// at depth z + k x step (wrapping), written with colour where it passes the
// depth test. The four-wide versions and their scalar twins give the same
// result; the twins are the reference. FlatRun may read and write back
// unchanged the pixels up to room (>= count) from the first (see RunPixelGroups).
void FlatRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 step,
             uint32_t colour);
void FlatRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 step, uint32_t colour);
void FlatRunFloat(uint32_t* pixels, uint32_t* depths, int32_t count, float z, float step, uint32_t colour);
void FlatRunFloatScalar(uint32_t* pixels, uint32_t* depths, int32_t count, float z, float step, uint32_t colour);

// Gouraud (modes 2 and 0).
// One end of a Gouraud row: column, a = {24.8 depth, c1, c2, c3}, the
// components as whole numbers.
using GouraudEnd = ScanEnd<int32_t, 4>;

// Row y between two ends (endA from the long edge), right end exclusive.
void GouraudSpan(int32_t y, const GouraudEnd& endA, const GouraudEnd& endB, RenderBand band);
// The pixel loop of a span: count pixels from pixels/depths, pixel k at depth
// z + k x zStep and with the packed 24.8 components (lanes c1, c2, c3, 0)
// colour + k x colourStep, written where it passes the depth test. The
// four-wide version and its scalar twin give the same result; the four-wide
// one may read and write back unchanged the pixels up to room (>= count)
// from the first, in its last group (see RunPixelGroups).
void GouraudRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep,
                __m128i colour, __m128i colourStep);
void GouraudRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep, __m128i colour,
                      __m128i colourStep);

// The pixel of four packed 24.8 accumulators (c1, c2, c3, and a fourth that
// becomes byte 3): each rounded down and clamped to 0..255, by one shift and
// two saturating packs.
inline uint32_t GouraudPixel(__m128i accumulators) {
    const __m128i whole = _mm_srai_epi32(accumulators, 8);
    const __m128i zero = _mm_setzero_si128();
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(whole, zero), zero)));
}

// After the packs of four pixels' c1 and c3, then c2 and zeros, the bytes
// are c1 of the four pixels, then c3, then c2, then zeros; this order puts
// each pixel's c1, c2, c3, 0 together.
inline __m128i PixelOrder() { return _mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15); }

// Four pixels from their components' 24.8 accumulators (a lane per pixel):
// rounded down and held to 0..255 by the saturating packs, as GouraudPixel
// does for one pixel.
[[gnu::always_inline]] inline __m128i GouraudPixels4(__m128i c1, __m128i c2, __m128i c3) {
    const __m128i low = _mm_packs_epi32(_mm_srai_epi32(c1, 8), _mm_srai_epi32(c3, 8));
    const __m128i high = _mm_packs_epi32(_mm_srai_epi32(c2, 8), _mm_setzero_si128());
    return _mm_shuffle_epi8(_mm_packus_epi16(low, high), PixelOrder());
}

// The same for eight pixels, for a processor with AVX2: the packs keep to
// the halves, so each half is GouraudPixels4 of its four pixels.
[[gnu::target("avx2")]] inline Lanes8 GouraudPixels(Lanes8 c1, Lanes8 c2, Lanes8 c3) {
    const __m256i low = _mm256_packs_epi32(_mm256_srai_epi32(c1, 8), _mm256_srai_epi32(c3, 8));
    const __m256i high = _mm256_packs_epi32(_mm256_srai_epi32(c2, 8), _mm256_setzero_si256());
    return _mm256_shuffle_epi8(_mm256_packus_epi16(low, high), _mm256_broadcastsi128_si256(PixelOrder()));
}
[[gnu::always_inline]] inline Lanes4 GouraudPixels(const Lanes4& c1, const Lanes4& c2, const Lanes4& c3) {
    return GouraudPixels4(c1, c2, c3);
}


// Textured (modes 5 and 3, the shadow backdrop).
// One end of a textured row: column, a = {depth, u, v}, all 24.8.
using TexturedEnd = ScanEnd<int32_t, 3>;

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

// Gouraud-textured (mode 6).
// One end of a row: column, a = {depth, c1, c2, c3, u, v}, all 24.8.
using GouraudTexturedEnd = ScanEnd<int32_t, 6>;

// The pixel loop of a span: count pixels, pixel k at depth z + k x zStep,
// with the packed 24.8 components (c1, c2, c3, 0) components + k x
// componentStep and the coordinates (u + k x uStep, v + k x vStep), written
// where it passes the depth test. The four-wide version and its scalar twin
// give the same result; the four-wide one may read and write back unchanged
// the pixels up to room (>= count) from the first.
void GouraudTexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep,
                        __m128i components, __m128i componentStep, Fixed8 u, Fixed8 uStep, Fixed8 v, Fixed8 vStep,
                        const uint32_t* texture);
void GouraudTexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep,
                              __m128i components, __m128i componentStep, Fixed8 u, Fixed8 uStep, Fixed8 v,
                              Fixed8 vStep, const uint32_t* texture);
// Row y between two ends (endA from the long edge), right end exclusive.
void GouraudTexturedSpan(int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB,
                         const uint32_t* texture, RenderBand band);

// Bump (mode 4).
// Attributes of the bump and double-texture rows, all 24.8.
enum BumpAttribute { BumpDepth, BumpUt, BumpVt, BumpUe, BumpVe, BumpAttributeCount };

// One end of a bump row: column, a = {depth, ut, vt, ue, ve}.
using BumpEnd = ScanEnd<int32_t, BumpAttributeCount>;

// The edge walk of the bump and double-texture fillers. The depth (attribute
// 0) follows FixedRule. The table coordinates step along an edge at 255/256
// of the rate that would carry them to the next corner: (to - from) x 255 x
// (1 / dy) in single precision, rounded to nearest, ties to even; across a
// row they step by (right - left) / dx in single precision, rounded likewise.
// A quotient out of the 32-bit range gives INT32_MIN, as the processor's
// conversion does.
struct BumpRule : FixedRule {
    template <typename L>
    [[gnu::always_inline]] static L EdgeStep(int g, const L& from, const L& to, int32_t dy) {
        // Corner values are 16-bit: the product is exact in a float.
        const L coordinates = RoundedProducts((to - from) * 255, 1.0f / static_cast<float>(dy));
        return g == 0 ? coordinates.WithFirst(PlainStep(from.First(), to.First(), dy)) : coordinates;
    }
    template <typename L>
    [[gnu::always_inline]] static L SpanStep(int g, const L& left, const L& right, int32_t dx) {
        const L coordinates = RoundedQuotients(right - left, static_cast<float>(dx));
        return g == 0 ? coordinates.WithFirst(FixedStep(left.First(), right.First(), dx)) : coordinates;
    }
};

// The EnvTable index at environment column and row (the whole parts
// ve >> 8 and ue >> 8) displaced by the slopes gx, gy, or a negative value
// outside the table.
inline int32_t DisplacedEnvIndexAt(int32_t gx, int32_t gy, uint32_t column, uint32_t row) {
    // Unsigned sums: a negative slope past column or row 0 wraps far outside.
    column += static_cast<uint32_t>(gx);
    row += static_cast<uint32_t>(gy);
    if (column >= static_cast<uint32_t>(MapSize) || row >= static_cast<uint32_t>(MapSize)) {
        return -1;
    }
    return static_cast<int32_t>(row * MapSize + column);
}
// The same at (ue, ve): what BumpEnvIndex forms once it has the slopes.
inline int32_t DisplacedEnvIndex(int32_t gx, int32_t gy, Fixed8 ue, Fixed8 ve) {
    return DisplacedEnvIndexAt(gx, gy, static_cast<uint32_t>(ve) >> 8, static_cast<uint32_t>(ue) >> 8);
}
// The EnvTable element that a bump-mapped pixel shows, or a negative value
// when the displaced position leaves the table. The bump position is row
// vt >> 8, column ut >> 8 (index modulo 262144); the slopes are the left
// minus the right and the upper minus the lower neighbour, the neighbours
// wrapping round the map by index. The environment column is (ve >> 8) + gx
// and the row (ue >> 8) + gy: the second coordinate gives the column, the
// reverse of draw mode 3. The shifts are unsigned, so a coordinate that has
// drifted below 0 lands outside.
inline int32_t BumpEnvIndex(const uint8_t* bumpMap, Fixed8 ut, Fixed8 vt, Fixed8 ue, Fixed8 ve) {
    constexpr uint32_t Wrap = MapElements - 1;
    const uint32_t i = TableIndex(ut, vt);
    const int32_t gx = int32_t{bumpMap[(i - 1) & Wrap]} - int32_t{bumpMap[(i + 1) & Wrap]};
    const int32_t gy = int32_t{bumpMap[(i - MapSize) & Wrap]} - int32_t{bumpMap[(i + MapSize) & Wrap]};
    return DisplacedEnvIndex(gx, gy, ue, ve);
}

// DisplacedEnvIndex of four pixels: the indices, 0 where the position
// leaves the table, and in outside the lanes where it does.
[[gnu::always_inline]] inline __m128i DisplacedEnvIndices(__m128i gx, __m128i gy, __m128i ue, __m128i ve,
                                                          __m128i& outside) {
    // Unsigned shifts and sums: below 0 lands far outside.
    const __m128i column = _mm_add_epi32(_mm_srli_epi32(ve, 8), gx);
    const __m128i row = _mm_add_epi32(_mm_srli_epi32(ue, 8), gy);
    const __m128i last = _mm_set1_epi32(MapSize - 1);
    const __m128i inside = _mm_and_si128(_mm_cmpeq_epi32(_mm_min_epu32(column, last), column),
                                         _mm_cmpeq_epi32(_mm_min_epu32(row, last), row));
    outside = _mm_xor_si128(inside, _mm_set1_epi32(-1));
    return _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(row, 9), column), inside);
}

// The EnvTable element that a pixel with the given slopes (as BumpSlopes
// holds them) shows, or a negative value, as in BumpEnvIndex.
inline int32_t SlopeEnvIndex(uint32_t slope, Fixed8 ue, Fixed8 ve) {
    return DisplacedEnvIndex(static_cast<int16_t>(slope & 0xFFFFu), static_cast<int16_t>(slope >> 16), ue, ve);
}
// BumpEnvIndex with the slopes taken from a slope table.
inline int32_t SlopedEnvIndex(const uint32_t* slopes, Fixed8 ut, Fixed8 vt, Fixed8 ue, Fixed8 ve) {
    return SlopeEnvIndex(slopes[TableIndex(ut, vt)], ue, ve);
}

// SlopeEnvIndex of four pixels: the indices, 0 where the position leaves
// the table, and in outside the lanes where it does.
[[gnu::always_inline]] inline __m128i SlopeEnvIndices(__m128i slope, __m128i ue, __m128i ve, __m128i& outside) {
    return DisplacedEnvIndices(_mm_srai_epi32(_mm_slli_epi32(slope, 16), 16), _mm_srai_epi32(slope, 16), ue, ve,
                               outside);
}
// SlopedEnvIndex of four pixels: the indices, 0 where the position leaves
// the table, and in outside the lanes where it does.
[[gnu::always_inline]] inline __m128i SlopedEnvIndices(const uint32_t* slopes, __m128i ut, __m128i vt, __m128i ue,
                                                       __m128i ve, __m128i& outside) {
    return SlopeEnvIndices(Gather4(slopes, TableIndices(ut, vt)), ue, ve, outside);
}

// Asks for the memory that the next row's ends will read in a bump-mapped
// filler: the table elements at their bump positions, their depths and their
// pixels. The rows of a small face are too short for the processor to look
// that far ahead by itself. Each end is given by its column, its first four
// attributes (depth, ut, vt, ue) and their steps to the next row.
template <typename Element>
[[gnu::always_inline]] inline void PrefetchNextBumpRow(int32_t y, Fixed8 xA, Fixed8 xStepA, __m128i aA, __m128i stepA,
                                                       Fixed8 xB, Fixed8 xStepB, __m128i aB, __m128i stepB,
                                                       const Element* table) {
    if (y + 1 >= Layout.RenderHeight) {
        return;
    }
    const __m128i nextA = _mm_add_epi32(aA, stepA);
    const __m128i nextB = _mm_add_epi32(aB, stepB);
    // (z, z, ut, ut) and (vt, vt, ue, ue) of the two ends.
    const __m128i low = _mm_unpacklo_epi32(nextA, nextB);
    const __m128i high = _mm_unpackhi_epi32(nextA, nextB);
    const __m128i at = TableIndices(_mm_srli_si128(low, 8), high);
    _mm_prefetch(reinterpret_cast<const char*>(table + static_cast<uint32_t>(_mm_cvtsi128_si32(at))), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(table + static_cast<uint32_t>(_mm_extract_epi32(at, 1))), _MM_HINT_T0);
    const auto column = [](Fixed8 x, Fixed8 xStep) {
        const int32_t next = Fixed8Floor(WrapAdd(x, xStep));
        return next < 0 ? 0 : next >= Layout.RenderWidth ? Layout.RenderWidth - 1 : next;
    };
    const int32_t columnA = column(xA, xStepA);
    const int32_t columnB = column(xB, xStepB);
    _mm_prefetch(reinterpret_cast<const char*>(DepthRow(y + 1) + columnA), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(DepthRow(y + 1) + columnB), _MM_HINT_T0);
    // The pixels are written: asked for with the intent to write.
    _mm_prefetch(reinterpret_cast<const char*>(FrameRow(y + 1) + columnA), _MM_HINT_ET0);
    _mm_prefetch(reinterpret_cast<const char*>(FrameRow(y + 1) + columnB), _MM_HINT_ET0);
}

// Double texture (mode 7).
// One end of a double-texture row: as the bump row's.
using DoubleTextureEnd = BumpEnd;

// The pixel loop of a span: count pixels, pixel k with its attributes at
// a + k x step (as in BumpEnd), the two tables' elements multiplied, written
// where it passes the depth test. The four-wide version and its scalar twin
// give the same result; the four-wide one may read and write back unchanged
// the pixels up to room (>= count) from the first.
void DoubleTextureRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                      const int32_t (&a)[BumpAttributeCount], const int32_t (&step)[BumpAttributeCount],
                      const uint32_t* envTable, const uint32_t* texture);
void DoubleTextureRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[BumpAttributeCount],
                            const int32_t (&step)[BumpAttributeCount], const uint32_t* envTable,
                            const uint32_t* texture);
// Row y between two ends (endA from the long edge), right end exclusive.
void DoubleTextureSpan(int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB,
                       const uint32_t* envTable, const uint32_t* texture, RenderBand band);

// Bump-textured (mode 8).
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
    [[gnu::always_inline]] static L EdgeStep(int g, const L& from, const L& to, int32_t dy) {
        const L coordinates = RoundedQuotients(to - from, static_cast<float>(dy) / 255.0f);
        return g == 0 ? coordinates.WithFirst(PlainStep(from.First(), to.First(), dy)) : coordinates;
    }
    template <typename L>
    [[gnu::always_inline]] static L SpanStep(int, const L& left, const L& right, int32_t dx) {
        return RoundedQuotients(right - left, static_cast<float>(dx));
    }
};

}  // namespace quorvane
