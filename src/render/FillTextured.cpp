#include "render/FillTextured.h"
#include "render/FillRows.h"

#include "render/PixelLoops.h"

namespace quorvane {

namespace {

using TexturedCornerRecord = ScanCorner<int32_t, 3>;

inline bool InsideTable(int16_t coordinate) { return coordinate >= 0 && coordinate < MapSize; }

inline bool InsideTable(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c) {
    return InsideTable(a.u) && InsideTable(a.v) && InsideTable(b.u) && InsideTable(b.v) && InsideTable(c.u) &&
           InsideTable(c.v);
}

// The reference row: SetUpSpan, then run(pixels, depths, count, room, z,
// zStep, u, uStep, v, vStep, table).
template <typename Run>
void TexturedRow(int32_t y, const TexturedEnd& endA, const TexturedEnd& endB, const uint32_t* table,
                 RenderBand band, Run&& run) {
    ScanSpan<int32_t, 3> span;
    if (!SetUpSpan<FixedRule, 3>(y, endA, endB, band, span)) {
        return;
    }
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, RenderWidth - span.x, span.a[0], span.step[0],
        span.a[1], span.step[1], span.a[2], span.step[2], table);
}

}  // namespace

void TexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep, Fixed8 u,
                       Fixed8 uStep, Fixed8 v, Fixed8 vStep, const uint32_t* table) {
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, z)) {
            pixels[k] = table[TableIndex(u, v)];
        }
        z = WrapAdd(z, zStep);
        u = WrapAdd(u, uStep);
        v = WrapAdd(v, vStep);
    }
}

namespace {

// TexturedRun's loop, for the fills to run in place.
[[gnu::always_inline]] inline void TexturedGroups4(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                                   Fixed8 z, Fixed8 zStep, Fixed8 u, Fixed8 uStep, Fixed8 v,
                                                   Fixed8 vStep, const uint32_t* table) {
    __m128i depth = LaneSteps(z, zStep);
    __m128i us = LaneSteps(u, uStep);
    __m128i vs = LaneSteps(v, vStep);
    const __m128i depthGroupStep = _mm_set1_epi32(WrapMul(zStep, 4));
    const __m128i uGroupStep = _mm_set1_epi32(WrapMul(uStep, 4));
    const __m128i vGroupStep = _mm_set1_epi32(WrapMul(vStep, 4));
    RunGroups(
        count, room,
        [&](int32_t k, __m128i lanes) __attribute__((always_inline)) {
            const __m128i nearer = DepthTestStore4(depths + k, depth, lanes);
            if (AnyLane(nearer)) {
                StorePixels4(pixels + k, Gather4(table, TableIndices(us, vs)), nearer);
            }
            depth = _mm_add_epi32(depth, depthGroupStep);
            us = _mm_add_epi32(us, uGroupStep);
            vs = _mm_add_epi32(vs, vGroupStep);
        },
        [&](int32_t k) {
            TexturedRunScalar(pixels + k, depths + k, count - k, _mm_cvtsi128_si32(depth), zStep, _mm_cvtsi128_si32(us),
                              uStep, _mm_cvtsi128_si32(vs), vStep, table);
        });
}

}  // namespace

void TexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep, Fixed8 u,
                 Fixed8 uStep, Fixed8 v, Fixed8 vStep, const uint32_t* table) {
    TexturedGroups4(pixels, depths, count, room, z, zStep, u, uStep, v, vStep, table);
}

void TexturedSpan(int32_t y, const TexturedEnd& endA, const TexturedEnd& endB, const uint32_t* table,
                  RenderBand band) {
    TexturedRow(y, endA, endB, table, band, TexturedRun);
}

void FillTriangleTexturedScalar(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                                const uint32_t* table, RenderBand band) {
    if (!InsideTable(a, b, c)) {
        return;
    }
    const auto corner = [](const TexturedCorner& p) { return TexturedCornerRecord{p.x, p.y, {p.z, p.u, p.v}}; };
    ScanTriangle<FixedRule, 3>(corner(a), corner(b), corner(c), band,
                               [&](int32_t y, const TexturedEnd& endA, const TexturedEnd& endB) {
                                   TexturedRow(y, endA, endB, table, band,
                                               [](uint32_t* p, int32_t* d, int32_t n, int32_t, Fixed8 z, Fixed8 zs,
                                                  Fixed8 u, Fixed8 us, Fixed8 v, Fixed8 vs, const uint32_t* t) {
                                                   TexturedRunScalar(p, d, n, z, zs, u, us, v, vs, t);
                                               });
                               });
}

namespace {

// The eight-wide loop of a row from the values and steps of the wide walk
// (depth, u, v in lanes 0..2): eight pixels a group while more than four are
// left, then the last four or fewer as four; the last pixels without room
// for a group take the scalar loop.
[[gnu::target("avx2"), gnu::always_inline]] inline void TexturedRunWide(uint32_t* pixels, int32_t* depths,
                                                                        int32_t count, int32_t room, __m256i a,
                                                                        __m256i step, const uint32_t* table) {
    __m256i depth = WidePixelLanes<0>(a, step);
    __m256i us = WidePixelLanes<1>(a, step);
    __m256i vs = WidePixelLanes<2>(a, step);
    const __m256i groupStep = _mm256_slli_epi32(step, 3);
    RunGroups8Stepped(
        count, room,
        [&](int32_t k, __m256i lanes) __attribute__((target("avx2"), always_inline)) {
            const __m256i nearer = DepthTestStore8(depths + k, depth, lanes);
            if (AnyLane8(nearer)) {
                StorePixels8(pixels + k, Gather8(table, TableIndices8(us, vs)), nearer);
            }
        },
        [&]() __attribute__((target("avx2"), always_inline)) {
            depth = _mm256_add_epi32(depth, WideLane<0>(groupStep));
            us = _mm256_add_epi32(us, WideLane<1>(groupStep));
            vs = _mm256_add_epi32(vs, WideLane<2>(groupStep));
        },
        [&](int32_t k, __m128i lanes) __attribute__((target("avx2"), always_inline)) {
            const __m128i nearer = DepthTestStore4(depths + k, _mm256_castsi256_si128(depth), lanes);
            if (AnyLane(nearer)) {
                StorePixels4(pixels + k,
                             Gather4(table, TableIndices(_mm256_castsi256_si128(us), _mm256_castsi256_si128(vs))),
                             nearer);
            }
        },
        [&](int32_t k) __attribute__((target("avx2"))) {
            // A tail without room is rare: the steps come out of their
            // register only here.
            const __m128i steps = _mm256_castsi256_si128(step);
            TexturedRunScalar(pixels + k, depths + k, count - k, FirstLane8(depth), _mm_cvtsi128_si32(steps),
                              FirstLane8(us), _mm_extract_epi32(steps, 1), FirstLane8(vs),
                              _mm_extract_epi32(steps, 2), table);
        });
}

// The row of the shipped fills between two edges (depth, u, v in lanes
// 0..2): SetUpLaneSpan, then run(pixels, depths, count, room, values,
// steps).
template <typename Rule, typename Edge, typename Run>
[[gnu::always_inline]] inline void TexturedEdgeRow(int32_t y, const Edge& edgeA, const Edge& edgeB,
                                                   const uint32_t* table, Run&& run) {
    DrawEdgeRow(
        y, edgeA, edgeB,
        [table](uint32_t* pixel, int32_t* depth, const PackedValues<3>& values) __attribute__((always_inline)) {
            if (DepthTestStore(depth, values[0].First())) {
                *pixel = table[TableIndex(values[0].Lane<1>(), values[0].Lane<2>())];
            }
        },
        [&](uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, const PackedSpan<3>& span) {
            run(pixels, depths, count, room, span.a[0].v, span.step[0].v);
        });
}

inline PackedCorner<3> TexturedPackedCorner(const TexturedCorner& p) {
    return PackedCorner<3>{p.x, p.y, {{_mm_setr_epi32(p.z, p.u, p.v, 0)}}};
}

// FillTriangleTextured with eight-pixel groups and the AVX quotients, for a
// processor with AVX2.
[[gnu::target("avx2"), gnu::flatten, gnu::noipa]] void FillTriangleTexturedWide(const TexturedCorner& a,
                                                                                const TexturedCorner& b,
                                                                                const TexturedCorner& c,
                                                                                const uint32_t* table,
                                                                                RenderBand band) {
    using Rule = AvxQuotientsRule<FixedRule>;
    using Edge = PackedEdge<Rule, 3>;
    WalkTriangle<Edge>(TexturedPackedCorner(a), TexturedPackedCorner(b), TexturedPackedCorner(c), band,
                       [table](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((target("avx2"))) {
                           TexturedEdgeRow<Rule>(y, edgeA, edgeB, table,
                                                 [table](uint32_t* pixels, int32_t* depths, int32_t count,
                                                         int32_t room, __m128i values, __m128i steps)
                                                     __attribute__((target("avx2"))) {
                                                         TexturedRunWide(pixels, depths, count, room,
                                                                         _mm256_broadcastsi128_si256(values),
                                                                         _mm256_broadcastsi128_si256(steps), table);
                                                     });
                       });
}

// FillTriangleTextured with four-pixel groups.
[[gnu::noipa]] void FillTriangleTexturedFour(const TexturedCorner& a, const TexturedCorner& b,
                                             const TexturedCorner& c, const uint32_t* table, RenderBand band) {
    using Edge = PackedEdge<FixedRule, 3>;
    WalkTriangle<Edge>(TexturedPackedCorner(a), TexturedPackedCorner(b), TexturedPackedCorner(c), band,
                       [table](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((always_inline)) {
                           TexturedEdgeRow<FixedRule>(
                               y, edgeA, edgeB, table,
                               [table](uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                       __m128i values, __m128i steps) __attribute__((always_inline)) {
                                   TexturedGroups4(pixels, depths, count, room, _mm_cvtsi128_si32(values),
                                                   _mm_cvtsi128_si32(steps), _mm_extract_epi32(values, 1),
                                                   _mm_extract_epi32(steps, 1), _mm_extract_epi32(values, 2),
                                                   _mm_extract_epi32(steps, 2), table);
                               });
                       });
}

}  // namespace

void FillTriangleTextured(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                          const uint32_t* table, RenderBand band) {
    if (!InsideTable(a, b, c)) {
        return;
    }
    if (Avx2PixelLoops()) {
        FillTriangleTexturedWide(a, b, c, table, band);
    } else {
        FillTriangleTexturedFour(a, b, c, table, band);
    }
}

}  // namespace quorvane
