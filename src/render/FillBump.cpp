/*
 * Draws bump-mapped triangles row by row and builds lookup tables for such fills. A fill walks the
 * triangle's edges, makes a span of each row's two ends and depth-tests its pixels; a nearer pixel
 * gets the environment element at (ue, ve) moved by the slope at (ut, vt), or 0 outside the table.
 * The scalar fill takes slopes straight from the height map. The sloped fill takes them from a
 * table, so BuildBumpSlopes must have covered that map first.
 */
#include "render/FillBump.h"
#include "render/FillRows.h"

#include <algorithm>

namespace quorvane {

BumpTablesRecord BumpTables;

namespace {

using BumpValues = PackedValues<BumpAttributeCount>;

template <typename Run>
void BumpRow(int32_t y, const BumpEnd& endA, const BumpEnd& endB, const uint8_t* bumpMap, const uint32_t* envTable,
             RenderBand band, Run&& run) {
    ScanSpan<int32_t, BumpAttributeCount> span;
    if (!SetUpSpan<BumpRule>(y, endA, endB, band, span)) {
        return;
    }
    // The fourth argument is the room: the pixels from the span's start to the end of the render
    // row. With RenderWidth 640 and a span from 637 to an end of 639, the count is 2 and the room
    // 3, too little for a group of four.
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x, span.a, span.step, bumpMap,
        envTable);
}

// The pixel-by-pixel loop of a bump row: indexOf(ut, vt, ue, ve) gives the
// EnvTable element of a pixel, or a negative value outside the table.
template <typename Index>
[[gnu::always_inline]] inline void BumpRunScalarWith(uint32_t* pixels, int32_t* depths, int32_t count,
                                                     const int32_t (&a)[BumpAttributeCount],
                                                     const int32_t (&step)[BumpAttributeCount],
                                                     const uint32_t* envTable, Index&& indexOf) {
    RunPixelsScalar(depths, count, a, step, [&](int32_t k, const int32_t (&v)[BumpAttributeCount]) {
        const int32_t index = indexOf(v[BumpUt], v[BumpVt], v[BumpUe], v[BumpVe]);
        // The sign is tested before the read, as a negative index would reach in front of the
        // table. The 0 is stored, not skipped: the pixel has passed its depth test and must cover
        // what was there.
        pixels[k] = index < 0 ? 0u : envTable[index];
    });
}

void BumpRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[BumpAttributeCount],
                   const int32_t (&step)[BumpAttributeCount], const uint8_t* bumpMap, const uint32_t* envTable) {
    BumpRunScalarWith(pixels, depths, count, a, step, envTable, [bumpMap](Fixed8 ut, Fixed8 vt, Fixed8 ue, Fixed8 ve) {
        return BumpEnvIndex(bumpMap, ut, vt, ue, ve);
    });
}

// The four-wide loop of a bump row, from the span's packed values and
// steps; indices(ut, vt, ue, ve, outside) gives the environment indices of
// four pixels, rest(pixels, depths, count, a) draws a tail that has no room
// for a group.
template <typename Indices, typename Rest>
[[gnu::always_inline]] inline void BumpRunWith(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                               const BumpValues& a, const BumpValues& step, const uint32_t* envTable,
                                               Indices&& indicesOf, Rest&& rest) {
    PixelGroups<Lanes4, Lanes4, BumpAttributeCount> run(a, step);
    RunPixelGroups<Lanes4>(
        count, room,
        [&](int32_t k, const Lanes4& lanes) __attribute__((always_inline)) {
            // The depth test comes first, so a group with no nearer pixel costs no table lookup.
            const Lanes4 nearer = DepthTestStore(depths + k, run.template Value<BumpDepth>(), lanes);
            if (nearer.AnySign()) {
                // Gather4 reads all four lanes, hidden and outside ones too, so indicesOf must
                // return a readable index in each lane and mark the bad ones in outside.
                __m128i outside;
                const __m128i indices =
                    indicesOf(run.template Value<BumpUt>(), run.template Value<BumpVt>(), run.template Value<BumpUe>(), run.template Value<BumpVe>(), outside);
                // Black where the displaced position leaves the table.
                StorePixels<Lanes4>(pixels + k, _mm_andnot_si128(outside, Gather4(envTable, indices)), nearer);
            }
        },
        [&]() __attribute__((always_inline)) { run.Next(); },
        [&](int32_t k) {
            // Values for the first pixel that no group could take. With count and room both 6, one
            // group draws pixels 0 to 3 and rest draws two more from k = 4.
            int32_t left[BumpAttributeCount], steps[BumpAttributeCount];
            run.Firsts(left, steps);
            rest(pixels + k, depths + k, count - k, left);
        });
}

// BumpRunScalar with the slopes taken from a slope table.
void BumpRunScalarSloped(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[BumpAttributeCount],
                         const int32_t (&step)[BumpAttributeCount], const uint32_t* slopes, const uint32_t* envTable) {
    BumpRunScalarWith(pixels, depths, count, a, step, envTable, [slopes](Fixed8 ut, Fixed8 vt, Fixed8 ue, Fixed8 ve) {
        return SlopedEnvIndex(slopes, ut, vt, ue, ve);
    });
}

}  // namespace

// Writes the transpose: the element at row 3, column 5 goes to index 5 * MapSize + 3. Within each
// column only the places firstRow to endRow - 1 are written, so calls with separate row ranges
// never write the same element.
void BuildEnvByColumn(const uint32_t* envTable, uint32_t firstRow, uint32_t endRow) {
    // Sixteen rows at a time: each column's sixteen elements fill one cache
    // line of the copy, and the sixteen source rows stay in the cache.
    for (uint32_t top = firstRow; top < endRow; top += 16) {
        const uint32_t bottom = std::min(endRow, top + 16);
        for (uint32_t column = 0; column < static_cast<uint32_t>(MapSize); ++column) {
            uint32_t* out = BumpTables.EnvByColumn + column * MapSize;
            for (uint32_t row = top; row < bottom; ++row) {
                out[row] = envTable[row * MapSize + column];
            }
        }
    }
}

// first and end count elements, not rows as in BuildEnvByColumn. Heights are read up to one map
// row beyond the range, but only the range is written, so separate ranges can be built at once
// while the map stays unchanged.
void BuildBumpSlopes(const uint8_t* bumpMap, uint32_t first, uint32_t end) {
    // Neighbours wrap by element index, not within a row: the left neighbour of element 0 is the
    // map's last element, and that of a later row's first column is the last column of the row
    // above. As a mask this needs MapElements to be a power of two.
    constexpr uint32_t Wrap = MapElements - 1;
    const __m128i zero = _mm_setzero_si128();
    uint32_t i = first;
    while (i < end) {
        // Sixteen elements at once where no neighbour wraps round the map.
        if (i >= MapSize && i + 16 + MapSize <= MapElements && i + 16 <= end) {
            const auto bytes = [&](uint32_t at) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bumpMap + at));
            };
            // The first two conditions above keep these 16-byte loads inside the map, for the row
            // above and the row below; the third keeps the stores inside the range.
            const __m128i left = bytes(i - 1), right = bytes(i + 1), up = bytes(i - MapSize), down = bytes(i + MapSize);
            // Heights are widened to 16 bits first, as a difference runs from -255 to 255 and does
            // not fit a byte.
            const __m128i gxLow = _mm_sub_epi16(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(right, zero));
            const __m128i gxHigh = _mm_sub_epi16(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(right, zero));
            const __m128i gyLow = _mm_sub_epi16(_mm_unpacklo_epi8(up, zero), _mm_unpacklo_epi8(down, zero));
            const __m128i gyHigh = _mm_sub_epi16(_mm_unpackhi_epi8(up, zero), _mm_unpackhi_epi8(down, zero));
            __m128i* out = reinterpret_cast<__m128i*>(BumpTables.BumpSlopes + i);
            // Interleaving puts gx in the low and gy in the high half of each element, and low
            // before high keeps the map's order: elements 0 to 3, 4 to 7, 8 to 11, 12 to 15.
            _mm_storeu_si128(out, _mm_unpacklo_epi16(gxLow, gyLow));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(gxLow, gyLow));
            _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(gxHigh, gyHigh));
            _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(gxHigh, gyHigh));
            i += 16;
            continue;
        }
        const int32_t gx = int32_t{bumpMap[(i - 1) & Wrap]} - int32_t{bumpMap[(i + 1) & Wrap]};
        const int32_t gy = int32_t{bumpMap[(i - MapSize) & Wrap]} - int32_t{bumpMap[(i + MapSize) & Wrap]};
        // The cast to 16 bits drops gx's sign extension, which would fill the upper half with
        // ones. Left 10, right 13, up 20 and down 15 give gx = -3 and gy = 5, stored as
        // 0x0005FFFD.
        BumpTables.BumpSlopes[i] = uint32_t{static_cast<uint16_t>(gx)} | uint32_t{static_cast<uint16_t>(gy)} << 16;
        ++i;
    }
}

void FillTriangleBumpScalar(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c, const uint8_t* bumpMap,
                            const uint32_t* envTable, RenderBand band) {
    using Corner = ScanCorner<int32_t, BumpAttributeCount>;
    // The list order must match the attribute indices (BumpDepth, BumpUt and so on) by which the
    // row loops read the values.
    const auto corner = [](const BumpCorner& p) { return Corner{p.x, p.y, {p.z, p.ut, p.vt, p.ue, p.ve}}; };
    ScanTriangle<BumpRule, BumpAttributeCount>(
        corner(a), corner(b), corner(c), band, [&](int32_t y, const BumpEnd& endA, const BumpEnd& endB) {
            BumpRow(y, endA, endB, bumpMap, envTable, band,
                    [](uint32_t* p, int32_t* d, int32_t n, int32_t, const int32_t(&v)[BumpAttributeCount],
                       const int32_t(&st)[BumpAttributeCount], const uint8_t* map, const uint32_t* env) {
                        BumpRunScalar(p, d, n, v, st, map, env);
                    });
        });
}

namespace {

// The packed walk of a bump triangle with four-wide rows: indicesOf as in
// BumpRunWith, tail(pixels, depths, count, a, steps) draws the last pixels
// of a row that has no room for a group.
template <typename Indices, typename Tail>
[[gnu::always_inline]] inline void FillTriangleBumpPacked(const BumpCorner& a, const BumpCorner& b,
                                                          const BumpCorner& c, const uint32_t* envTable,
                                                          RenderBand band, Indices&& indicesOf, Tail&& tail) {
    const auto corner = [](const BumpCorner& p) {
        return PackedCorner<BumpAttributeCount>{
            p.x, p.y, {{_mm_setr_epi32(p.z, p.ut, p.vt, p.ue), _mm_setr_epi32(p.ve, 0, 0, 0)}}};
    };
    using Edge = PackedEdge<BumpRule, BumpAttributeCount>;
    WalkTriangle<Edge>(
        corner(a), corner(b), corner(c), band,
        [&](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((always_inline)) {
                PackedSpan<BumpAttributeCount> span;
                if (!SetUpLaneSpan(edgeA, edgeB, span)) {
                    return;
                }
                BumpRunWith(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x,
                            span.a, span.step, envTable, indicesOf,
                            [&](uint32_t* p, int32_t* d, int32_t n, const int32_t (&left)[BumpAttributeCount]) {
                                // A tail without room is rare: the steps come
                                // out of their registers only here.
                                int32_t steps[BumpAttributeCount];
                                UnpackValues(span.step, steps);
                                tail(p, d, n, left, steps);
                            });
            });
}

}  // namespace

void FillTriangleBumpSloped(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c, const uint32_t* slopes,
                            const uint32_t* envTable, RenderBand band) {
    // Groups and tail must yield the same index for the same values, or the last pixels of a row
    // near the frame's right edge would differ from the rest.
    FillTriangleBumpPacked(
        a, b, c, envTable, band,
        [slopes](__m128i ut, __m128i vt, __m128i ue, __m128i ve, __m128i& outside) {
            return SlopedEnvIndices(slopes, ut, vt, ue, ve, outside);
        },
        [&](uint32_t* p, int32_t* d, int32_t n, const int32_t (&left)[BumpAttributeCount],
            const int32_t (&steps)[BumpAttributeCount]) {
            BumpRunScalarSloped(p, d, n, left, steps, slopes, envTable);
        });
}

}  // namespace quorvane
