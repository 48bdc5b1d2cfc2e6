/*
 * Draws triangles whose pixels are a bump-displaced environment element times a texture element,
 * and builds the table that joins slopes with texels. The scalar fill reads height map,
 * environment and texture separately. The joined fill walks packed edges, sets up a span for each
 * row, draws it in groups of four and leaves a tail without room to a scalar loop over the same
 * table. The order matters: slopes first, then BuildBumpSlopeTexels from them and the texture,
 * then the joined fill.
 */
#include "render/FillBumpTextured.h"
#include "render/FillRows.h"


namespace quorvane {

namespace {

constexpr int Count = BumpTexturedAttributeCount;
using BumpTexturedValues = PackedValues<Count>;

template <typename Run>
void BumpTexturedRow(int32_t y, const BumpTexturedEnd& endA, const BumpTexturedEnd& endB, const uint8_t* bumpMap,
                     const uint32_t* envTable, const uint32_t* texture, RenderBand band, Run&& run) {
    ScanSpan<int32_t, Count> span;
    if (!SetUpSpan<BumpTexturedRule>(y, endA, endB, band, span)) {
        return;
    }
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x, span.a, span.step, bumpMap,
        envTable, texture);
}

void BumpTexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[Count],
                           const int32_t (&step)[Count], const uint8_t* bumpMap, const uint32_t* envTable,
                           const uint32_t* texture) {
    RunPixelsScalar(depths, count, a, step, [&](int32_t k, const int32_t (&v)[Count]) {
        const int32_t index = BumpEnvIndex(bumpMap, v[BumpUt], v[BumpVt], v[BumpUe], v[BumpVe]);
        // The texture is read only when the environment position is inside its table. With us =
        // 0x0380 and vs = 0x0240 the texel is column 3 of row 2, the low eight bits being the
        // fraction.
        pixels[k] = index < 0 ? 0u : MultiplyBytes(envTable[index], texture[TableIndex(v[BumpTexturedUs], v[BumpTexturedVs])]);
    });
}

// The four-wide loop of a row, from the span's packed values and steps:
// group(k, lanes, z, ut, vt, ue, ve, us, vs) draws the group of four pixels
// from pixel k (lanes: those of the run) with their attribute lanes,
// rest(pixels, depths, count, a) draws a tail that has no room for a group.
template <typename Group, typename Rest>
[[gnu::always_inline]] inline void BumpTexturedGroups(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                                      const BumpTexturedValues& a, const BumpTexturedValues& step,
                                                      Group&& group, Rest&& rest) {
    // Unlike BumpRunWith, this loop does no depth test: group receives z, must test and store it
    // itself, and must offset its pixels and depths by k. The pointers given here serve only the
    // tail.
    PixelGroups<Lanes4, Lanes4, Count> run(a, step);
    RunPixelGroups<Lanes4>(
        count, room,
        [&](int32_t k, const Lanes4& lanes) __attribute__((always_inline)) {
            group(k, lanes, run.template Value<BumpDepth>(), run.template Value<BumpUt>(), run.template Value<BumpVt>(), run.template Value<BumpUe>(), run.template Value<BumpVe>(), run.template Value<BumpTexturedUs>(),
                  run.template Value<BumpTexturedVs>());
        },
        [&]() __attribute__((always_inline)) { run.Next(); },
        [&](int32_t k) {
            int32_t left[Count], steps[Count];
            run.Firsts(left, steps);
            rest(pixels + k, depths + k, count - k, left);
        });
}

}  // namespace

void FillTriangleBumpTexturedScalar(const BumpTexturedCorner& a, const BumpTexturedCorner& b,
                                    const BumpTexturedCorner& c, const uint8_t* bumpMap, const uint32_t* envTable,
                                    const uint32_t* texture, RenderBand band) {
    using Corner = ScanCorner<int32_t, Count>;
    // (us, vs) stay separate from (ut, vt) here, so this fill also draws corners whose two pairs
    // differ, which the joined fill does not.
    const auto corner = [](const BumpTexturedCorner& p) {
        return Corner{p.x, p.y, {p.z, p.ut, p.vt, p.ue, p.ve, p.us, p.vs}};
    };
    ScanTriangle<BumpTexturedRule, Count>(
        corner(a), corner(b), corner(c), band, [&](int32_t y, const BumpTexturedEnd& endA, const BumpTexturedEnd& endB) {
            BumpTexturedRow(y, endA, endB, bumpMap, envTable, texture, band,
                            [](uint32_t* p, int32_t* d, int32_t n, int32_t, const int32_t(&v)[Count],
                               const int32_t(&st)[Count], const uint8_t* map, const uint32_t* env,
                               const uint32_t* tex) { BumpTexturedRunScalar(p, d, n, v, st, map, env, tex); });
        });
}

// Touches only elements first to end - 1 of its inputs and output, so a range can be joined as
// soon as its own slopes are built. The elements are copies: after a change of slopes or texture
// the range must be joined again.
void BuildBumpSlopeTexels(const uint32_t* slopes, const uint32_t* texture, uint32_t first, uint32_t end) {
    uint32_t i = first;
    for (; i + 4 <= end; i += 4) {
        const __m128i slope = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slopes + i));
        const __m128i texel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texture + i));
        __m128i* out = reinterpret_cast<__m128i*>(BumpTables.BumpSlopeTexels + i);
        // The lanes come out as slope, texel, slope, texel, so each 64-bit element has its slope
        // in the low half. Slope 0x0005FFFD and texel 0x00102030 become 0x001020300005FFFD.
        _mm_storeu_si128(out, _mm_unpacklo_epi32(slope, texel));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(slope, texel));
    }
    for (; i < end; ++i) {
        // The texel is widened before the shift, as shifting a 32-bit value by 32 is undefined.
        BumpTables.BumpSlopeTexels[i] = uint64_t{slopes[i]} | uint64_t{texture[i]} << 32;
    }
}

namespace {

uint32_t SlopeHalf(uint64_t element) { return static_cast<uint32_t>(element); }
uint32_t TexelHalf(uint64_t element) { return static_cast<uint32_t>(element >> 32); }

// BumpTexturedRunScalar with the slopes and texels taken from a
// BumpSlopeTexels table.
void BumpTexturedRunScalarJoined(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[Count],
                                 const int32_t (&step)[Count], const uint64_t* slopeTexels,
                                 const uint32_t* envTable) {
    RunPixelsScalar(depths, count, a, step, [&](int32_t k, const int32_t (&v)[Count]) {
        // Slope and texel are looked up at their own coordinates, two reads where the four-wide
        // group makes one. While the corners carry equal pairs both indices are the same, so tail
        // and groups agree.
        const uint32_t slope = SlopeHalf(slopeTexels[TableIndex(v[BumpUt], v[BumpVt])]);
        const int32_t index = SlopeEnvIndex(slope, v[BumpUe], v[BumpVe]);
        const uint32_t texel = TexelHalf(slopeTexels[TableIndex(v[BumpTexturedUs], v[BumpTexturedVs])]);
        pixels[k] = index < 0 ? 0u : MultiplyBytes(envTable[index], texel);
    });
}

// The pixels of one group of four from a BumpSlopeTexels table, the texture
// read at (ut, vt): for corners whose (us, vs) equal their (ut, vt) the two
// pairs step alike, so one element gives slopes and texel.
[[gnu::always_inline]] inline void BumpTexturedJoinedGroup4(uint32_t* pixels, int32_t* depths, __m128i lanes,
                                                            __m128i z, __m128i ut, __m128i vt, __m128i ue, __m128i ve,
                                                            const uint64_t* slopeTexels, const uint32_t* envTable) {
    // lanes limits the test to pixels of the run, so those past the span's end keep their depth
    // and colour.
    const Lanes4 nearer = DepthTestStore<Lanes4>(depths, z, lanes);
    if (!nearer.AnySign()) {
        return;
    }
    __m128i slopes, texels;
    // One element serves both factors, which holds only while (us, vs) equal (ut, vt); other
    // corners would get the texel of the bump position.
    GatherSlopeTexels4(slopeTexels, TableIndices(ut, vt), slopes, texels);
    __m128i outside;
    const __m128i indices = SlopeEnvIndices(slopes, ue, ve, outside);
    // Computed for all four lanes and corrected afterwards: outside clears lanes that left the
    // table, nearer keeps hidden ones from being stored. The indices must therefore be readable
    // even in lanes marked outside.
    const __m128i lit = MultiplyBytes4(Gather4(envTable, indices), texels);
    StorePixels<Lanes4>(pixels, _mm_andnot_si128(outside, lit), nearer);
}

// The four-wide loop of a row from a BumpSlopeTexels table.
template <typename Rest>
[[gnu::always_inline]] inline void BumpTexturedRunJoinedWith(uint32_t* pixels, int32_t* depths, int32_t count,
                                                             int32_t room, const BumpTexturedValues& a,
                                                             const BumpTexturedValues& step,
                                                             const uint64_t* slopeTexels, const uint32_t* envTable,
                                                             Rest&& rest) {
    // The us and vs lanes arrive unnamed, since the joined group reads its texel at (ut, vt). They
    // are still carried along because the scalar tail looks its texel up by them.
    BumpTexturedGroups(
        pixels, depths, count, room, a, step,
        [&](int32_t k, __m128i lanes, __m128i z, __m128i ut, __m128i vt, __m128i ue, __m128i ve, __m128i,
            __m128i) __attribute__((always_inline)) {
            BumpTexturedJoinedGroup4(pixels + k, depths + k, lanes, z, ut, vt, ue, ve, slopeTexels, envTable);
        },
        rest);
}

// z, ut, vt and ue must share the first register: SetUpJoinedRow hands only g[0] of each edge to
// the prefetch, which needs the table position.
PackedCorner<Count> PackedBumpTexturedCorner(const BumpTexturedCorner& p) {
    return PackedCorner<Count>{p.x, p.y, {{_mm_setr_epi32(p.z, p.ut, p.vt, p.ue), _mm_setr_epi32(p.ve, p.us, p.vs, 0)}}};
}

using BumpTexturedEdge = PackedEdge<BumpTexturedRule, Count>;

// The set-up of row y of a triangle from a BumpSlopeTexels table, with the
// memory of the next row asked for: false when nothing is to be drawn.
[[gnu::always_inline]] inline bool SetUpJoinedRow(int32_t y, const BumpTexturedEdge& edgeA,
                                                  const BumpTexturedEdge& edgeB, const uint64_t* slopeTexels,
                                                  PackedSpan<Count>& span) {
    // Comes before the set-up, so the request goes out even when this row is empty and the next is
    // not. It affects speed only, not the pixels drawn.
    PrefetchNextBumpRow(y, edgeA.x, edgeA.xStep, edgeA.a.g[0], edgeA.step.g[0], edgeB.x, edgeB.xStep, edgeB.a.g[0],
                        edgeB.step.g[0], slopeTexels);
    // Edges hold x with eight fraction bits, while a span needs whole pixels: an edge at 2688
    // stands at 10.5 and gives 10.
    return SetUpLaneSpan<BumpTexturedRule, Lanes4, Count>(Fixed8Floor(edgeA.x), edgeA.a, Fixed8Floor(edgeB.x),
                                                          edgeB.a, span);
}

// The tail of a row that has no room for a group (rare: the steps come out
// of their registers only here).
void JoinedRowTail(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&left)[Count],
                   const PackedSpan<Count>& span, const uint64_t* slopeTexels, const uint32_t* envTable) {
    int32_t steps[Count];
    // The span's steps are those of a single pixel, as the scalar loop needs, and left already
    // stands at the tail's first pixel.
    UnpackValues(span.step, steps);
    BumpTexturedRunScalarJoined(pixels, depths, count, left, steps, slopeTexels, envTable);
}

}  // namespace

void FillTriangleBumpTexturedJoined(const BumpTexturedCorner& a, const BumpTexturedCorner& b,
                                    const BumpTexturedCorner& c, const uint64_t* slopeTexels,
                                    const uint32_t* envTable, RenderBand band) {
    WalkTriangle<BumpTexturedEdge>(
        PackedBumpTexturedCorner(a), PackedBumpTexturedCorner(b), PackedBumpTexturedCorner(c), band,
        [slopeTexels, envTable](int32_t y, const BumpTexturedEdge& edgeA, const BumpTexturedEdge& edgeB)
            __attribute__((always_inline)) {
                PackedSpan<Count> span;
                // An empty row ends only this callback; the walk goes on with the next row.
                if (!SetUpJoinedRow(y, edgeA, edgeB, slopeTexels, span)) {
                    return;
                }
                BumpTexturedRunJoinedWith(
                    FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x, span.a,
                    span.step, slopeTexels, envTable,
                    [&](uint32_t* p, int32_t* d, int32_t n, const int32_t (&left)[Count]) {
                        JoinedRowTail(p, d, n, left, span, slopeTexels, envTable);
                    });
            });
}

}  // namespace quorvane
