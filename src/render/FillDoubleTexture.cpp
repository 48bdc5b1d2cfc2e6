/*
 * Draws depth-tested triangles whose pixels are the byte-by-byte product of an environment element
 * and a texel. The scalar path walks with ScanTriangle, sets up rows with SetUpSpan and goes pixel
 * by pixel; the other walks with WalkTriangle, sets up with SetUpLaneSpan and draws four pixels at
 * a time, leaving a tail without room to the scalar loop. Both rely on BumpRule and on the
 * attribute order depth, ut, vt, ue, ve. The four-lane fill holds one row back, so a last draw has
 * to follow its walk.
 */
#include "render/FillDoubleTexture.h"
#include "render/FillRows.h"

#include <cstddef>
#include <utility>

namespace quorvane {

namespace {

// Run is a template parameter so that one row set-up serves both the scalar and the four-lane
// loop. A row for which SetUpSpan returns false draws nothing.
template <typename Run>
void DoubleTextureRow(int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB,
                      const uint32_t* envTable, const uint32_t* texture, RenderBand band, Run&& run) {
    ScanSpan<int32_t, BumpAttributeCount> span;
    if (!SetUpSpan<BumpRule>(y, endA, endB, band, span)) {
        return;
    }
    // The pointers are already moved to span.x, so run counts from 0. Count stops before span.end,
    // while room reaches to the end of the frame row: at width 640 a span from 600 to 610 has
    // count 10 and room 40.
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x, span.a, span.step, envTable,
        texture);
}

}  // namespace

void DoubleTextureRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[BumpAttributeCount],
                            const int32_t (&step)[BumpAttributeCount], const uint32_t* envTable,
                            const uint32_t* texture) {
    // The lambda only colours pixel k; the depth test and the stepping are left to
    // RunPixelsScalar, which is why it gets the depths.
    RunPixelsScalar(depths, count, a, step, [&](int32_t k, const int32_t (&v)[BumpAttributeCount]) {
        const uint32_t environment = envTable[TableIndex(v[BumpUe], v[BumpVe])];
        const uint32_t texel = texture[TableIndex(v[BumpUt], v[BumpVt])];
        // The OR sets byte 3 whatever the product left there.
        pixels[k] = MultiplyBytes(environment, texel) | 0xFF000000u;
    });
}

namespace {

// The walk of the double-texture faces: BumpRule's on four lanes, the
// depth and three table coordinates (z, ut, vt, ue) in one group and ve in
// the next.
using DoubleTextureEdge = PackedEdge<BumpRule, BumpAttributeCount>;
using DoubleTextureSpanRecord = PackedSpan<BumpAttributeCount>;
using DoubleTextureValues = PackedValues<BumpAttributeCount>;

// The lanes follow the order of the Bump indices, counted on from the first group into the second.
// The spare lanes are 0 at each corner, so they add no differences along an edge.
inline PackedCorner<BumpAttributeCount> DoubleTexturePackedCorner(const DoubleTextureCorner& p) {
    return PackedCorner<BumpAttributeCount>{p.x, p.y, {{_mm_setr_epi32(p.z, p.ut, p.vt, p.ue), _mm_setr_epi32(p.ve, 0, 0, 0)}}};
}

// The four-wide loop of a double-texture row of count pixels from the
// span's values and per-pixel steps (depth, ut, vt, ue, ve).
[[gnu::always_inline]] inline void DoubleTextureGroups(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                                       const DoubleTextureValues& a, const DoubleTextureValues& step,
                                                       const uint32_t* envTable, const uint32_t* texture) {
    PixelGroups<Lanes4, Lanes4, BumpAttributeCount> run(a, step);
    const Lanes4 opaque = Lanes4::All(static_cast<int32_t>(0xFF000000u));
    RunPixelGroups<Lanes4>(
        count, room,
        [&](int32_t k, const Lanes4& lanes) __attribute__((always_inline)) {
            // The depths are written here, before the colours, and the result is the mask for the
            // pixel store: a lane's sign bit is set where its pixel passed.
            const Lanes4 nearer = DepthTestStore(depths + k, run.template Value<BumpDepth>(), lanes);
            // A group that is hidden altogether skips both table lookups.
            if (nearer.AnySign()) {
                const Lanes4 environment = TableTexels(envTable, run.template Value<BumpUe>(), run.template Value<BumpVe>());
                const Lanes4 texels = TableTexels(texture, run.template Value<BumpUt>(), run.template Value<BumpVt>());
                StorePixels<Lanes4>(pixels + k, Lanes4(MultiplyBytes4(environment, texels)) | opaque, nearer);
            }
        },
        [&]() __attribute__((always_inline)) { run.Next(); },
        [&](int32_t k) {
            // A tail without room is rare: the values come out of their
            // registers only here.
            int32_t rest[BumpAttributeCount], restSteps[BumpAttributeCount];
            // The scalar loop needs the values at pixel k and the step of one pixel, not of a
            // group. With count 10 and k at 8 it draws the last two pixels.
            run.Firsts(rest, restSteps);
            DoubleTextureRunScalar(pixels + k, depths + k, count - k, rest, restSteps, envTable, texture);
        });
}

}  // namespace

// The entry for callers that hold a row's values in plain arrays; they are packed into registers
// once per run.
void DoubleTextureRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                      const int32_t (&a)[BumpAttributeCount], const int32_t (&step)[BumpAttributeCount],
                      const uint32_t* envTable, const uint32_t* texture) {
    DoubleTextureGroups(pixels, depths, count, room, PackValues(a), PackValues(step), envTable, texture);
}

// One row between two given ends: the scalar set-up followed by the four-lane loop.
void DoubleTextureSpan(int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB,
                       const uint32_t* envTable, const uint32_t* texture, RenderBand band) {
    DoubleTextureRow(y, endA, endB, envTable, texture, band, DoubleTextureRun);
}

void FillTriangleDoubleTextureScalar(const DoubleTextureCorner& a, const DoubleTextureCorner& b,
                                     const DoubleTextureCorner& c, const uint32_t* envTable, const uint32_t* texture,
                                     RenderBand band) {
    using Corner = ScanCorner<int32_t, BumpAttributeCount>;
    const auto corner = [](const BumpCorner& p) { return Corner{p.x, p.y, {p.z, p.ut, p.vt, p.ue, p.ve}}; };
    ScanTriangle<BumpRule, BumpAttributeCount>(
        corner(a), corner(b), corner(c), band,
        [&](int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB) {
            // The scalar loop does not write past its count, so the room argument is taken and
            // dropped.
            DoubleTextureRow(y, endA, endB, envTable, texture, band,
                             [](uint32_t* p, int32_t* d, int32_t n, int32_t, const int32_t(&v)[BumpAttributeCount],
                                const int32_t(&st)[BumpAttributeCount], const uint32_t* env, const uint32_t* tex) {
                                 DoubleTextureRunScalar(p, d, n, v, st, env, tex);
                             });
        });
}

void FillTriangleDoubleTexture(const DoubleTextureCorner& a, const DoubleTextureCorner& b,
                               const DoubleTextureCorner& c, const uint32_t* envTable, const uint32_t* texture,
                               RenderBand band) {
    // Each row is set up (its divisions issued) before the row above it is
    // drawn, so that they run while that row's pixels are drawn.
    const int32_t width = Layout.RenderWidth;
    // Row y is drawn once row y + 1 has been set up.
    DoubleTextureSpanRecord pending;
    // False until a row has been set up, so the first draw does nothing and does not read the
    // unset record.
    bool pendingDraw = false;
    int32_t pendingY = 0;
    const auto draw = [&]() __attribute__((always_inline)) {
        if (pendingDraw) {
            DoubleTextureGroups(FrameRow(pendingY) + pending.x, DepthRow(pendingY) + pending.x,
                                pending.end - pending.x, width - pending.x, pending.a, pending.step, envTable,
                                texture);
        }
    };
    WalkTriangle<DoubleTextureEdge>(
        DoubleTexturePackedCorner(a), DoubleTexturePackedCorner(b), DoubleTexturePackedCorner(c), band,
        [&](int32_t y, const DoubleTextureEdge& longEdge, const DoubleTextureEdge& shortEdge)
            __attribute__((always_inline)) {
                DoubleTextureSpanRecord span;
                const bool drawn = SetUpLaneSpan(longEdge, shortEdge, span);
                if (drawn) {
                    // The row's depths and pixels asked for now, a row before
                    // they are read and written.
                    const size_t at = static_cast<size_t>(y) * width + span.x;
                    // A hint for the cache line at the span's start only; it changes no result.
                    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<const int32_t*>(Layout.DepthBuffer) + at),
                                 _MM_HINT_T0);
                    // The second argument 1 asks for the line with a write in view.
                    __builtin_prefetch(Layout.FrameBuffer + at, 1);
                }
                // The row before must be drawn ahead of the three assignments below, which
                // overwrite its record. For rows 5, 6 and 7 the calls here draw nothing, then 5,
                // then 6.
                draw();
                pending = span;
                // A row with nothing to draw still replaces the pending one; otherwise the row
                // above it would be drawn twice.
                pendingDraw = drawn;
                pendingY = y;
            });
    // The walk ends with its last row still pending, row 7 in the example above; without this call
    // it would be missing.
    draw();
}

}  // namespace quorvane
