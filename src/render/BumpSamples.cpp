#include "render/BumpSamples.h"
#include "render/FillRows.h"

#include <cstring>

#include "mesh/Buffers.h"
#include "render/FillBumpTextured.h"
#include "render/RenderFrame.h"

namespace quorvane {

namespace {

constexpr uint32_t BumpPositionMask = (1u << SampleTagShift) - 1;
// Where the environment column and row of a sample are held: from there no
// slope (-255..255) reaches back into the table, and no displaced value
// leaves the range of a signed 16-bit number.
constexpr uint32_t HeldEnvironmentPosition = MapSize - 1 + 256;

// What the second word of a sample holds, from (ue, ve): Of8 for eight
// pixels, Of for one. Modes 4 and 8: the environment position, to be
// displaced by the slopes when shaded.
struct EnvironmentPosition {
    [[gnu::target("avx2")]] static __m256i Of8(__m256i ue, __m256i ve) {
        const __m256i held = _mm256_set1_epi32(static_cast<int32_t>(HeldEnvironmentPosition));
        const __m256i column = _mm256_min_epu32(_mm256_srli_epi32(ve, 8), held);
        const __m256i row = _mm256_min_epu32(_mm256_srli_epi32(ue, 8), held);
        return _mm256_or_si256(column, _mm256_slli_epi32(row, 16));
    }
    static uint32_t Of(Fixed8 ue, Fixed8 ve) {
        const auto held = [](Fixed8 value) {
            const uint32_t whole = static_cast<uint32_t>(value) >> 8;
            return whole < HeldEnvironmentPosition ? whole : HeldEnvironmentPosition;
        };
        return held(ve) | held(ue) << 16;
    }
};
// Mode 7: the EnvTable index itself.
struct EnvironmentIndex {
    [[gnu::target("avx2")]] static __m256i Of8(__m256i ue, __m256i ve) { return TableIndices8(ue, ve); }
    static uint32_t Of(Fixed8 ue, Fixed8 ve) { return TableIndex(ue, ve); }
};

// The two words of the samples of eight pixels.
template <typename Second>
[[gnu::target("avx2")]] inline void Samples8(Lanes8 ut, Lanes8 vt, Lanes8 ue, Lanes8 ve,
                                                                 Lanes8 tag, Lanes8& first, Lanes8& second) {
    first = _mm256_or_si256(TableIndices8(ut, vt), tag);
    second = Second::Of8(ue, ve);
}

// The pixel loop of a sample row: count pixels from samples, pixels and
// depths, with depth, ut, vt, ue, ve at lanes 0..4 of a and step; room as
// in RunPixelGroups.
template <typename Second>
[[gnu::always_inline]] inline void SampleRun(uint32_t* samples, uint32_t* pixels, int32_t* depths, int32_t count,
                                             int32_t room, const WideValues<BumpAttributeCount>& a,
                                             const WideValues<BumpAttributeCount>& step, uint32_t tag) {
    using P = Lanes8;
    PixelGroups<P, Lanes8, BumpAttributeCount> run(a, step);
    const P tags = P::All(static_cast<int32_t>(tag));
    RunPixelGroups<P>(
        count, room,
        [&](int32_t k, const auto& lanes) __attribute__((always_inline)) {
            using Mask = std::decay_t<decltype(lanes)>;
            const auto nearer = DepthTestStore(depths + k, run.template At<BumpDepth>(lanes), lanes);
            if (nearer.AnySign()) {
                P first, second;
                Samples8<Second>(run.template Value<BumpUt>(), run.template Value<BumpVt>(), run.template Value<BumpUe>(), run.template Value<BumpVe>(), tags, first, second);
                StorePixels(samples + k, GroupLanes<Mask>(first), nearer);
                StorePixels(pixels + k, GroupLanes<Mask>(second), nearer);
            }
        },
        [&]() __attribute__((always_inline)) { run.Next(); },
        [&](int32_t k) {
            // A tail without room is rare: the steps come out of their
            // register only here.
            int32_t at[BumpAttributeCount], steps[BumpAttributeCount];
            run.Firsts(at, steps);
            for (int32_t j = k; j < count; ++j) {
                if (DepthTestStore(depths + j, at[BumpDepth])) {
                    samples[j] = TableIndex(at[BumpUt], at[BumpVt]) | tag;
                    pixels[j] = Second::Of(at[BumpUe], at[BumpVe]);
                }
                for (int i = 0; i < BumpAttributeCount; ++i) {
                    at[i] = WrapAdd(at[i], steps[i]);
                }
            }
        });
}

// Asks for the depths, samples and pixels at the ends of the next row, which
// its first groups test and write: the rows of a small face are too short for
// the processor to look that far ahead by itself.
[[gnu::always_inline]] inline void PrefetchNextSampleRow(int32_t y, Fixed8 xA, Fixed8 xStepA, Fixed8 xB,
                                                         Fixed8 xStepB) {
    if (y + 1 >= Layout.RenderHeight) {
        return;
    }
    const auto column = [](Fixed8 x, Fixed8 xStep) {
        const int32_t next = Fixed8Floor(WrapAdd(x, xStep));
        return next < 0 ? 0 : next >= Layout.RenderWidth ? Layout.RenderWidth - 1 : next;
    };
    const size_t row = static_cast<size_t>(y + 1) * Layout.RenderWidth;
    for (const int32_t x : {column(xA, xStepA), column(xB, xStepB)}) {
        _mm_prefetch(reinterpret_cast<const char*>(DepthRow(y + 1) + x), _MM_HINT_ET0);
        _mm_prefetch(reinterpret_cast<const char*>(Layout.SampleBuffer + row + x), _MM_HINT_ET0);
        _mm_prefetch(reinterpret_cast<const char*>(FrameRow(y + 1) + x), _MM_HINT_ET0);
    }
}

// The sample-recording fill on the wide walk of Rule.
template <typename Rule, typename Second>
[[gnu::target("avx2"), gnu::flatten]] void FillTriangleSamples(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c,
                                                 RenderBand band) {
    const auto corner = [](const BumpCorner& p) __attribute__((target("avx2"))) {
        return WideCorner<BumpAttributeCount>{p.x, p.y, {{_mm256_setr_epi32(p.z, p.ut, p.vt, p.ue, p.ve, 0, 0, 0)}}};
    };
    using Edge = WideEdge<Rule, BumpAttributeCount>;
    WalkTriangle<Edge>(
        corner(a), corner(b), corner(c), band,
        [](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((target("avx2"))) {
            PrefetchNextSampleRow(y, edgeA.x, edgeA.xStep, edgeB.x, edgeB.xStep);
            WideSpan<BumpAttributeCount> span;
            if (!SetUpLaneSpan(edgeA, edgeB, span)) {
                return;
            }
            SampleRow& row = Layout.SampleRows[y];
            if (row.left >= row.right) {
                row.left = span.x;
                row.right = span.end;
            } else {
                row.left = span.x < row.left ? span.x : row.left;
                row.right = span.end > row.right ? span.end : row.right;
            }
            const size_t at = static_cast<size_t>(y) * Layout.RenderWidth + static_cast<size_t>(span.x);
            SampleRun<Second>(Layout.SampleBuffer + at, FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x,
                              Layout.RenderWidth - span.x, span.a, span.step, (row.generation + 1) << SampleTagShift);
        });
}

// Modes 4 and 8: asks for the EnvByColumn columns that the next rows are
// about to read. A row's environment column follows the normal's y, so it
// changes little along a row and from one row to the next; the slopes
// displace it by up to about 20 columns either way. The columns 24 to either
// side of that of the row's middle pixel (whatever its word holds: a wrong
// guess only costs the reads) are those that the rows below reach next, and
// once the faces have been drawn they are rarely still in the cache.
[[gnu::target("avx2"), gnu::always_inline]] inline void PrefetchEnvColumns(const uint32_t* envByColumn,
                                                                           uint32_t second) {
    constexpr int32_t Reach = 24;
    const int32_t column = static_cast<int32_t>(second & 0xFFFFu);
    for (const int32_t c : {column - Reach, column + Reach}) {
        if (c >= 0 && c < MapSize) {
            const char* at = reinterpret_cast<const char*>(envByColumn + static_cast<size_t>(c) * MapSize);
            for (size_t line = 0; line < MapSize * sizeof(uint32_t); line += 64) {
                _mm_prefetch(at + line, _MM_HINT_T0);
            }
        }
    }
}

// The shading of the sampled rows of band: shade8(positions, second) gives
// eight pixels from their bump positions and second words, shade(position,
// second) one. shade8 sees every lane of a group, also those of pixels
// without a sample, whose words are then anything (a colour, an old
// sample): whatever the words, it must read inside its tables. With
// clear every other pixel of the rows becomes 0. Given
// envByColumn, each row first asks for the columns PrefetchEnvColumns names.
template <typename Shade8, typename Shade>
[[gnu::target("avx2"), gnu::always_inline]] inline void ShadeSamples(RenderBand band, bool clear, Shade8&& shade8,
                                                                     Shade&& shade,
                                                                     const uint32_t* envByColumn = nullptr) {
    const int32_t top = band.bandTop > 0 ? band.bandTop : 0;
    const int32_t bottom = band.bandBottom < Layout.RenderHeight ? band.bandBottom : Layout.RenderHeight;
    const int32_t width = Layout.RenderWidth;
    const __m256i positionMask = _mm256_set1_epi32(static_cast<int32_t>(BumpPositionMask));
    for (int32_t y = top; y < bottom; ++y) {
        SampleRow& row = Layout.SampleRows[y];
        uint32_t* pixels = FrameRow(y);
        if (row.left >= row.right) {
            if (clear) {
                FillWords(pixels, static_cast<uint32_t>(width), 0);
            }
            continue;
        }
        uint32_t* first = Layout.SampleBuffer + static_cast<size_t>(y) * width;
        if (envByColumn != nullptr) {
            PrefetchEnvColumns(envByColumn, pixels[(row.left + row.right) / 2]);
        }
        const uint32_t tag = row.generation + 1;
        const __m256i tags = _mm256_set1_epi32(static_cast<int32_t>(tag));
        int32_t x = row.left;
        if (clear) {
            FillWords(pixels, static_cast<uint32_t>(x), 0);
        }
        // A group's shaded lanes where current, the others 0 or as they were.
        const auto put = [clear](__m256i* at, __m256i others, __m256i shaded, __m256i current)
                             __attribute__((target("avx2"), always_inline)) {
            _mm256_storeu_si256(at, clear ? _mm256_and_si256(shaded, current)
                                          : _mm256_blendv_epi8(others, shaded, current));
        };
        // Two groups at a time, each shaded whatever its tags: the table
        // reads of the two overlap.
        for (; x + 8 < row.right && x + 16 <= width; x += 16) {
            const __m256i words0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + x));
            const __m256i words1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + x + 8));
            const __m256i current0 = _mm256_cmpeq_epi32(_mm256_srli_epi32(words0, SampleTagShift), tags);
            const __m256i current1 = _mm256_cmpeq_epi32(_mm256_srli_epi32(words1, SampleTagShift), tags);
            __m256i* at0 = reinterpret_cast<__m256i*>(pixels + x);
            __m256i* at1 = reinterpret_cast<__m256i*>(pixels + x + 8);
            const __m256i others0 = _mm256_loadu_si256(at0);
            const __m256i others1 = _mm256_loadu_si256(at1);
            const __m256i shaded0 = shade8(_mm256_and_si256(words0, positionMask), others0);
            const __m256i shaded1 = shade8(_mm256_and_si256(words1, positionMask), others1);
            put(at0, others0, shaded0, current0);
            put(at1, others1, shaded1, current1);
        }
        for (; x < row.right && x + 8 <= width; x += 8) {
            const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + x));
            const __m256i current = _mm256_cmpeq_epi32(_mm256_srli_epi32(words, SampleTagShift), tags);
            __m256i* at = reinterpret_cast<__m256i*>(pixels + x);
            if (!Lanes8(current).AnySign()) {
                if (clear) {
                    _mm256_storeu_si256(at, _mm256_setzero_si256());
                }
                continue;
            }
            const __m256i others = _mm256_loadu_si256(at);
            put(at, others, shade8(_mm256_and_si256(words, positionMask), others), current);
        }
        for (; x < row.right; ++x) {
            if (first[x] >> SampleTagShift == tag) {
                pixels[x] = shade(first[x] & BumpPositionMask, pixels[x]);
            } else if (clear) {
                pixels[x] = 0;
            }
        }
        if (clear && x < width) {
            FillWords(pixels + x, static_cast<uint32_t>(width - x), 0);
        }
        row.left = row.right = 0;
        if (++row.generation == SampleTagCount - 1) {
            row.generation = 0;
            std::memset(first, 0, static_cast<size_t>(width) * sizeof(uint32_t));
        }
    }
}

// The EnvByColumn index of a sample's environment position displaced by the
// slopes of eight pixels, 0 where it leaves the table, and in outside the
// lanes where it does.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SampleEnvIndices8(__m256i slopes, __m256i second,
                                                                             __m256i& outside) {
    // Column and row move by gx and gy as 16-bit halves, both at once: held
    // as they are, neither wraps.
    const __m256i displaced = _mm256_add_epi16(second, slopes);
    const __m256i halvesInside =
        _mm256_cmpeq_epi16(_mm256_min_epu16(displaced, _mm256_set1_epi16(MapSize - 1)), displaced);
    const __m256i inside = _mm256_cmpeq_epi32(halvesInside, _mm256_set1_epi32(-1));
    outside = _mm256_xor_si256(inside, _mm256_set1_epi32(-1));
    // column x 512 + row x 1
    const __m256i index = _mm256_madd_epi16(displaced, _mm256_set1_epi32(MapSize | 1 << 16));
    return _mm256_and_si256(index, inside);
}
// The same for one pixel, or a negative value outside: DisplacedEnvIndexAt
// with rows and columns swapped gives the index by columns.
inline int32_t SampleEnvIndex(uint32_t slope, uint32_t second) {
    return DisplacedEnvIndexAt(static_cast<int16_t>(slope >> 16), static_cast<int16_t>(slope & 0xFFFFu),
                               second >> 16, second & 0xFFFFu);
}

}  // namespace

void FillTriangleBumpSamples(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c, RenderBand band) {
    FillTriangleSamples<BumpRule, EnvironmentPosition>(a, b, c, band);
}

void FillTriangleBumpTexturedSamples(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c,
                                     RenderBand band) {
    FillTriangleSamples<BumpTexturedRule, EnvironmentPosition>(a, b, c, band);
}

void FillTriangleDoubleTextureSamples(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c,
                                      RenderBand band) {
    FillTriangleSamples<BumpRule, EnvironmentIndex>(a, b, c, band);
}

void ShadeBumpSamples(RenderBand band, const uint32_t* slopes, const uint32_t* envByColumn, bool clearUnsampled) {
    ShadeSamples(
        band, clearUnsampled,
        [&](__m256i positions, __m256i second) __attribute__((target("avx2"), always_inline)) {
            __m256i outside;
            const __m256i indices = SampleEnvIndices8(Gather8(slopes, positions), second, outside);
            return _mm256_andnot_si256(outside, Gather8(envByColumn, indices));
        },
        [&](uint32_t position, uint32_t second) {
            const int32_t index = SampleEnvIndex(slopes[position], second);
            return index < 0 ? 0u : envByColumn[index];
        },
        envByColumn);
}

void ShadeBumpTexturedSamples(RenderBand band, const uint64_t* slopeTexels, const uint32_t* envByColumn,
                              bool clearUnsampled) {
    ShadeSamples(
        band, clearUnsampled,
        [&](__m256i positions, __m256i second) __attribute__((target("avx2"), always_inline)) {
            __m256i slopes, texels;
            GatherSlopeTexels8(slopeTexels, positions, slopes, texels);
            __m256i outside;
            const __m256i indices = SampleEnvIndices8(slopes, second, outside);
            return _mm256_andnot_si256(outside, MultiplyBytes8(Gather8(envByColumn, indices), texels));
        },
        [&](uint32_t position, uint32_t second) {
            const uint64_t element = slopeTexels[position];
            const int32_t index = SampleEnvIndex(static_cast<uint32_t>(element), second);
            return index < 0 ? 0u : MultiplyBytes(envByColumn[index], static_cast<uint32_t>(element >> 32));
        },
        envByColumn);
}

void ShadeDoubleTextureSamples(RenderBand band, const uint32_t* envTable, const uint32_t* texture,
                               bool clearUnsampled) {
    ShadeSamples(
        band, clearUnsampled,
        [&](__m256i positions, __m256i second) __attribute__((target("avx2"), always_inline)) {
            // The lanes of other pixels hold their colours: held to the table.
            const __m256i indices = _mm256_and_si256(second, _mm256_set1_epi32(MapElements - 1));
            const __m256i lit = MultiplyBytes8(Gather8(envTable, indices), Gather8(texture, positions));
            return _mm256_or_si256(lit, _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u)));
        },
        [&](uint32_t position, uint32_t index) {
            return MultiplyBytes(envTable[index], texture[position]) | 0xFF000000u;
        });
}

}  // namespace quorvane
