#include "render/FillDoubleTexture.h"
#include "render/FillRows.h"

#include <cstddef>
#include <utility>

namespace quorvane {

namespace {

template <typename Run>
void DoubleTextureRow(int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB,
                      const uint32_t* envTable, const uint32_t* texture, RenderBand band, Run&& run) {
    ScanSpan<int32_t, BumpAttributeCount> span;
    if (!SetUpSpan<BumpRule>(y, endA, endB, band, span)) {
        return;
    }
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, RenderWidth - span.x, span.a, span.step, envTable,
        texture);
}

}  // namespace

void DoubleTextureRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[BumpAttributeCount],
                            const int32_t (&step)[BumpAttributeCount], const uint32_t* envTable,
                            const uint32_t* texture) {
    Fixed8 z = a[BumpDepth];
    Fixed8 ut = a[BumpUt];
    Fixed8 vt = a[BumpVt];
    Fixed8 ue = a[BumpUe];
    Fixed8 ve = a[BumpVe];
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, z)) {
            const uint32_t environment = envTable[TableIndex(ue, ve)];
            const uint32_t texel = texture[TableIndex(ut, vt)];
            pixels[k] = MultiplyBytes(environment, texel) | 0xFF000000u;
        }
        z = WrapAdd(z, step[BumpDepth]);
        ut = WrapAdd(ut, step[BumpUt]);
        vt = WrapAdd(vt, step[BumpVt]);
        ue = WrapAdd(ue, step[BumpUe]);
        ve = WrapAdd(ve, step[BumpVe]);
    }
}

namespace {

// The walk of the double-texture faces: BumpRule's on four lanes, the
// depth and three table coordinates (z, ut, vt, ue) in one group and ve in
// the next.
using DoubleTextureEdge = PackedEdge<BumpRule, BumpAttributeCount>;
using DoubleTextureSpanRecord = PackedSpan<BumpAttributeCount>;

inline PackedCorner<BumpAttributeCount> DoubleTexturePackedCorner(const DoubleTextureCorner& p) {
    return PackedCorner<BumpAttributeCount>{p.x, p.y, {{_mm_setr_epi32(p.z, p.ut, p.vt, p.ue), _mm_setr_epi32(p.ve, 0, 0, 0)}}};
}

// The four-wide loop of a double-texture row of count pixels from depth z
// and coordinates (ut, vt, ue, ve) and their per-pixel steps. The full
// groups come first; the last zero to three pixels form one more group where
// room allows, else go to the scalar loop.
[[gnu::always_inline]] inline void DoubleTextureRunQuick(uint32_t* pixels, int32_t* depths, int32_t count,
                                                         int32_t room, __m128i zStart, __m128i zStepPixel,
                                                         __m128i start, __m128i step, const uint32_t* envTable,
                                                         const uint32_t* texture) {
    // The coordinates at pixels 0..3, one register per pixel, turned into
    // one register per coordinate.
    const __m128i at1 = _mm_add_epi32(start, step);
    const __m128i at2 = _mm_add_epi32(at1, step);
    const __m128i at3 = _mm_add_epi32(at2, step);
    const __m128i t01 = _mm_unpacklo_epi32(start, at1);  // ut0 ut1 vt0 vt1
    const __m128i t23 = _mm_unpacklo_epi32(at2, at3);
    const __m128i e01 = _mm_unpackhi_epi32(start, at1);  // ue0 ue1 ve0 ve1
    const __m128i e23 = _mm_unpackhi_epi32(at2, at3);
    __m128i ut = _mm_unpacklo_epi64(t01, t23);
    __m128i vt = _mm_unpackhi_epi64(t01, t23);
    __m128i ue = _mm_unpacklo_epi64(e01, e23);
    __m128i ve = _mm_unpackhi_epi64(e01, e23);
    __m128i z = _mm_add_epi32(zStart, _mm_mullo_epi32(_mm_setr_epi32(0, 1, 2, 3), zStepPixel));
    const __m128i groupStep = _mm_slli_epi32(step, 2);
    const __m128i utStep = _mm_shuffle_epi32(groupStep, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128i vtStep = _mm_shuffle_epi32(groupStep, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128i ueStep = _mm_shuffle_epi32(groupStep, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128i veStep = _mm_shuffle_epi32(groupStep, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i zStep = _mm_slli_epi32(zStepPixel, 2);
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const auto group = [&](int32_t k, __m128i lanes) __attribute__((always_inline)) {
        const __m128i nearer = DepthTestStore4(depths + k, z, lanes);
        if (AnyLane(nearer)) {
            const __m128i environment = Gather4(envTable, TableIndices(ue, ve));
            const __m128i texels = Gather4(texture, TableIndices(ut, vt));
            StorePixels4(pixels + k, _mm_or_si128(MultiplyBytes4(environment, texels), opaque), nearer);
        }
    };
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        group(k, _mm_set1_epi32(-1));
        z = _mm_add_epi32(z, zStep);
        ut = _mm_add_epi32(ut, utStep);
        vt = _mm_add_epi32(vt, vtStep);
        ue = _mm_add_epi32(ue, ueStep);
        ve = _mm_add_epi32(ve, veStep);
    }
    if (k == count) {
        return;
    }
    if (k + 4 <= room) {
        group(k, FirstLanes(count - k));
        return;
    }
    // A tail without room is rare: the values come out of their registers
    // only here.
    alignas(16) int32_t steps[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(steps), step);
    const int32_t rest[BumpAttributeCount] = {_mm_cvtsi128_si32(z), _mm_cvtsi128_si32(ut), _mm_cvtsi128_si32(vt),
                                              _mm_cvtsi128_si32(ue), _mm_cvtsi128_si32(ve)};
    const int32_t restSteps[BumpAttributeCount] = {_mm_cvtsi128_si32(zStepPixel), steps[0], steps[1], steps[2],
                                                   steps[3]};
    DoubleTextureRunScalar(pixels + k, depths + k, count - k, rest, restSteps, envTable, texture);
}

}  // namespace

void DoubleTextureRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                      const int32_t (&a)[BumpAttributeCount], const int32_t (&step)[BumpAttributeCount],
                      const uint32_t* envTable, const uint32_t* texture) {
    DoubleTextureRunQuick(pixels, depths, count, room, _mm_set1_epi32(a[BumpDepth]), _mm_set1_epi32(step[BumpDepth]),
                          _mm_setr_epi32(a[BumpUt], a[BumpVt], a[BumpUe], a[BumpVe]),
                          _mm_setr_epi32(step[BumpUt], step[BumpVt], step[BumpUe], step[BumpVe]), envTable, texture);
}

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
    const int32_t width = RenderWidth;
    // Row y is drawn once row y + 1 has been set up.
    DoubleTextureSpanRecord pending;
    bool pendingDraw = false;
    int32_t pendingY = 0;
    const auto draw = [&]() __attribute__((always_inline)) {
        if (pendingDraw) {
            // (ut, vt, ue, ve) from the two groups; the depth in every lane.
            const __m128i* a = &pending.a.g[0].v;
            const __m128i* step = &pending.step.g[0].v;
            DoubleTextureRunQuick(FrameRow(pendingY) + pending.x, DepthRow(pendingY) + pending.x,
                                  pending.end - pending.x, width - pending.x, _mm_shuffle_epi32(a[0], 0),
                                  _mm_shuffle_epi32(step[0], 0), _mm_alignr_epi8(a[1], a[0], 4),
                                  _mm_alignr_epi8(step[1], step[0], 4), envTable, texture);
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
                    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<const int32_t*>(DepthBuffer) + at),
                                 _MM_HINT_T0);
                    __builtin_prefetch(FrameBuffer + at, 1);
                }
                draw();
                pending = span;
                pendingDraw = drawn;
                pendingY = y;
            });
    draw();
}

}  // namespace quorvane
