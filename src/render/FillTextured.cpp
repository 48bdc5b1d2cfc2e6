/*
 * Draws depth-tested triangles whose pixels are copied from a square table, u choosing the column
 * and v the row. Both fills first drop a triangle with a corner outside the table, then walk its
 * edges row by row and hand each row's starting values and per-pixel steps to a pixel loop. The
 * shipped fill picks eight- or four-pixel groups by processor, while its scalar twin takes the
 * reference walk and goes pixel by pixel. Depth, u and v keep that order from the corners to the
 * loops, because they are picked out by position.
 */
#include "render/FillTextured.h"
#include "render/FillRows.h"

#include "render/PixelLoops.h"

namespace quorvane {

namespace {

using TexturedCornerRecord = ScanCorner<int32_t, 3>;

// MapSize is 512, so 0 and 511 pass while -1 and 512 fail.
inline bool InsideTable(int16_t coordinate) { return coordinate >= 0 && coordinate < MapSize; }

// One coordinate out of range rejects the whole triangle: nothing is clamped or clipped to the
// table.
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
    // A false return means the row draws nothing, and span is then not read.
    if (!SetUpSpan<FixedRule, 3>(y, endA, endB, band, span)) {
        return;
    }
    // count stops at the span's exclusive end, but room reaches to the right edge of the render
    // area. With span.x = 10 and span.end = 13, count is 3 and room is RenderWidth - 10, so a
    // four-wide group may cover a fourth pixel, which it writes back unchanged.
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x, span.a[0], span.step[0],
        span.a[1], span.step[1], span.a[2], span.step[2], table);
}

}  // namespace

void TexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep, Fixed8 u,
                       Fixed8 uStep, Fixed8 v, Fixed8 vStep, const uint32_t* table) {
    for (int32_t k = 0; k < count; ++k) {
        // The test also stores the new depth when it passes, so it must run exactly once per
        // pixel. The table is read only for pixels that pass.
        if (DepthTestStore(depths + k, z)) {
            pixels[k] = table[TableIndex(u, v)];
        }
        // The steps stay outside the test: a hidden pixel must still advance the values, or the
        // texture would shift behind whatever covers it. From u = 384 with uStep = 128, the
        // columns u >> 8 run 1, 2, 2, 3. WrapAdd keeps an overflow defined.
        z = WrapAdd(z, zStep);
        u = WrapAdd(u, uStep);
        v = WrapAdd(v, vStep);
    }
}

namespace {

// TexturedRun's loop in groups of P, for the fills to run in place, from
// the depth, u and v in lanes 0..2 of values and their per-pixel steps.
template <typename P>
[[gnu::always_inline]] inline void TexturedGroups(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                                  const Lanes4& values, const Lanes4& steps, const uint32_t* table) {
    // All three attributes of the first pixel arrive in one register. PixelGroups spreads them
    // into one set of lanes per attribute, a lane per pixel, which At<0>, At<1> and At<2> then
    // return as depth, u and v.
    PixelGroups<P, Lanes4, 3> run(PackedValues<3>{{values}}, PackedValues<3>{{steps}});
    RunPixelGroups<P>(
        count, room,
        [&](int32_t k, const auto& lanes) __attribute__((always_inline)) {
            const auto nearer = DepthTestStore(depths + k, run.template At<0>(lanes), lanes);
            // A group that is hidden entirely skips the table look-ups, its costliest part.
            // Otherwise all lanes are looked up and the mask nearer limits which pixels change.
            if (nearer.AnySign()) {
                StorePixels(pixels + k, TableTexels(table, run.template At<1>(lanes), run.template At<2>(lanes)),
                            nearer);
            }
        },
        [&]() __attribute__((always_inline)) { run.Next(); },
        [&](int32_t k) {
            // A tail without room is rare: the steps come out of their
            // register only here.
            TexturedRunScalar(pixels + k, depths + k, count - k, run.template First<0>(), run.template Step<0>(),
                              run.template First<1>(), run.template Step<1>(), run.template First<2>(),
                              run.template Step<2>(), table);
        });
}

}  // namespace

void TexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep, Fixed8 u,
                 Fixed8 uStep, Fixed8 v, Fixed8 vStep, const uint32_t* table) {
    // The lane order must match the attribute numbers that TexturedGroups uses. The fourth lane is
    // padding with a zero step. This entry point uses four-pixel groups on every processor.
    TexturedGroups<Lanes4>(pixels, depths, count, room, _mm_setr_epi32(z, u, v, 0), _mm_setr_epi32(zStep, uStep, vStep, 0),
                           table);
}

void TexturedSpan(int32_t y, const TexturedEnd& endA, const TexturedEnd& endB, const uint32_t* table,
                  RenderBand band) {
    // Joins the reference row set-up to the four-wide loop, so a difference from the twin's row
    // can come only from the pixel loop.
    TexturedRow(y, endA, endB, table, band, TexturedRun);
}

void FillTriangleTexturedScalar(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                                const uint32_t* table, RenderBand band) {
    // The same rejection as in FillTriangleTextured, without which the two would differ on
    // triangles that leave the table.
    if (!InsideTable(a, b, c)) {
        return;
    }
    // The braces fix the attribute order: depth becomes a[0], u a[1] and v a[2], as TexturedRow
    // reads them.
    const auto corner = [](const TexturedCorner& p) { return TexturedCornerRecord{p.x, p.y, {p.z, p.u, p.v}}; };
    ScanTriangle<FixedRule, 3>(corner(a), corner(b), corner(c), band,
                               [&](int32_t y, const TexturedEnd& endA, const TexturedEnd& endB) {
                                   // The adapter drops room, since the scalar loop touches no
                                   // pixel beyond count.
                                   TexturedRow(y, endA, endB, table, band,
                                               [](uint32_t* p, int32_t* d, int32_t n, int32_t, Fixed8 z, Fixed8 zs,
                                                  Fixed8 u, Fixed8 us, Fixed8 v, Fixed8 vs, const uint32_t* t) {
                                                   TexturedRunScalar(p, d, n, z, zs, u, us, v, vs, t);
                                               });
                               });
}

namespace {

// The row of the shipped fills between two edges (depth, u, v in lanes
// 0..2): SetUpLaneSpan, then run(pixels, depths, count, room, values,
// steps).
template <typename Rule, typename Edge, typename Run>
[[gnu::always_inline]] inline void TexturedEdgeRow(int32_t y, const Edge& edgeA, const Edge& edgeB,
                                                   const uint32_t* table, Run&& run) {
    // DrawEdgeRow receives two ways to draw: a lone pixel, which needs values but no steps, and a
    // run with both.
    DrawEdgeRow(
        y, edgeA, edgeB,
        [table](uint32_t* pixel, int32_t* depth, const PackedValues<3>& values) __attribute__((always_inline)) {
            // The same test and look-up as one turn of TexturedRunScalar, so a lone pixel matches
            // the twin without setting up a group.
            if (DepthTestStore(depth, values[0].First())) {
                *pixel = table[TableIndex(values[0].Lane<1>(), values[0].Lane<2>())];
            }
        },
        [&](uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, const PackedSpan<3>& span) {
            run(pixels, depths, count, room, span.a[0].v, span.step[0].v);
        });
}

inline PackedCorner<3> TexturedPackedCorner(const TexturedCorner& p) {
    // The corner values go in as whole numbers, in the lane order the row code expects, with the
    // fourth lane zero.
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
    // A lambda does not take over the target of the function around it, so each one here names
    // avx2 itself. Without that, the eight-lane routines could not be inlined into it.
    WalkTriangle<Edge>(TexturedPackedCorner(a), TexturedPackedCorner(b), TexturedPackedCorner(c), band,
                       [table](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((target("avx2"))) {
                           TexturedEdgeRow<Rule>(y, edgeA, edgeB, table,
                                                 [table](uint32_t* pixels, int32_t* depths, int32_t count,
                                                         int32_t room, __m128i values, __m128i steps)
                                                     __attribute__((target("avx2"))) {
                                                         // Only the pixel groups are eight wide; values and
                                                         // steps still hold one pixel's depth, u and v in
                                                         // four lanes.
                                                         TexturedGroups<Lanes8>(pixels, depths, count, room, values,
                                                                                steps, table);
                                                     });
                       });
}

// FillTriangleTextured with four-pixel groups.
[[gnu::noipa]] void FillTriangleTexturedFour(const TexturedCorner& a, const TexturedCorner& b,
                                             const TexturedCorner& c, const uint32_t* table, RenderBand band) {
    using Edge = PackedEdge<FixedRule, 3>;
    // The same walk and row code as the wide fill, but with plain FixedRule and nothing that needs
    // AVX2.
    WalkTriangle<Edge>(TexturedPackedCorner(a), TexturedPackedCorner(b), TexturedPackedCorner(c), band,
                       [table](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((always_inline)) {
                           TexturedEdgeRow<FixedRule>(
                               y, edgeA, edgeB, table,
                               [table](uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                       __m128i values, __m128i steps) __attribute__((always_inline)) {
                                   TexturedGroups<Lanes4>(pixels, depths, count, room, values, steps, table);
                               });
                       });
}

}  // namespace

void FillTriangleTextured(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                          const uint32_t* table, RenderBand band) {
    // Checked once here, ahead of the choice, so neither group version tests the corners again.
    if (!InsideTable(a, b, c)) {
        return;
    }
    // The wide fill may be entered only when this holds: its AVX2 instructions would fault on a
    // processor that lacks them. The choice is made once per triangle, outside the row and pixel
    // loops.
    if (Avx2PixelLoops()) {
        FillTriangleTexturedWide(a, b, c, table, band);
    } else {
        FillTriangleTexturedFour(a, b, c, table, band);
    }
}

}  // namespace quorvane
