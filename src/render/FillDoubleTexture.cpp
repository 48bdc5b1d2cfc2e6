#include "render/FillDoubleTexture.h"

namespace quorvane {

namespace {

using BumpValues = PackedValues<BumpAttributeCount>;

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

// The four-wide loop of a double-texture row, from the span's packed values
// and steps; the last pixels without room for a group take the scalar loop.
[[gnu::always_inline]] inline void DoubleTextureRunPacked(uint32_t* pixels, int32_t* depths, int32_t count,
                                                          int32_t room, const BumpValues& a, const BumpValues& step,
                                                          const uint32_t* envTable, const uint32_t* texture) {
    // Named registers rather than an array, so that they stay in registers.
    __m128i z = PixelLanes<BumpDepth>(a, step);
    __m128i ut = PixelLanes<BumpUt>(a, step);
    __m128i vt = PixelLanes<BumpVt>(a, step);
    __m128i ue = PixelLanes<BumpUe>(a, step);
    __m128i ve = PixelLanes<BumpVe>(a, step);
    const __m128i zStep = GroupStepLanes<BumpDepth>(step);
    const __m128i utStep = GroupStepLanes<BumpUt>(step);
    const __m128i vtStep = GroupStepLanes<BumpVt>(step);
    const __m128i ueStep = GroupStepLanes<BumpUe>(step);
    const __m128i veStep = GroupStepLanes<BumpVe>(step);
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    RunGroups(
        count, room,
        [&](int32_t k, __m128i lanes) __attribute__((always_inline)) {
            const __m128i nearer = DepthTestStore4(depths + k, z, lanes);
            if (AnyLane(nearer)) {
                const __m128i environment = Gather4(envTable, TableIndices(ue, ve));
                const __m128i texels = Gather4(texture, TableIndices(ut, vt));
                StorePixels4(pixels + k, _mm_or_si128(MultiplyBytes4(environment, texels), opaque), nearer);
            }
            z = _mm_add_epi32(z, zStep);
            ut = _mm_add_epi32(ut, utStep);
            vt = _mm_add_epi32(vt, vtStep);
            ue = _mm_add_epi32(ue, ueStep);
            ve = _mm_add_epi32(ve, veStep);
        },
        [&](int32_t k) {
            const int32_t rest[BumpAttributeCount] = {_mm_cvtsi128_si32(z), _mm_cvtsi128_si32(ut),
                                                      _mm_cvtsi128_si32(vt), _mm_cvtsi128_si32(ue),
                                                      _mm_cvtsi128_si32(ve)};
            // A tail without room is rare: the steps come out of their
            // registers only here.
            int32_t steps[BumpAttributeCount];
            UnpackValues(step, steps);
            DoubleTextureRunScalar(pixels + k, depths + k, count - k, rest, steps, envTable, texture);
        });
}

}  // namespace

void DoubleTextureRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                      const int32_t (&a)[BumpAttributeCount], const int32_t (&step)[BumpAttributeCount],
                      const uint32_t* envTable, const uint32_t* texture) {
    DoubleTextureRunPacked(pixels, depths, count, room, PackValues(a), PackValues(step), envTable, texture);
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
    const auto corner = [](const BumpCorner& p) {
        return PackedCorner<BumpAttributeCount>{
            p.x, p.y, {{_mm_setr_epi32(p.z, p.ut, p.vt, p.ue), _mm_setr_epi32(p.ve, 0, 0, 0)}}};
    };
    ScanTrianglePacked<BumpPackedRule, BumpAttributeCount>(
        corner(a), corner(b), corner(c), band,
        [envTable, texture](int32_t y, int32_t xA, const BumpValues& aA, int32_t xB,
                            const BumpValues& aB) __attribute__((always_inline)) {
            PackedSpan<BumpAttributeCount> span;
            if (!SetUpSpanPacked<BumpPackedRule, BumpAttributeCount>(xA, aA, xB, aB, span)) {
                return;
            }
            DoubleTextureRunPacked(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x,
                                   RenderWidth - span.x, span.a, span.step, envTable, texture);
        });
}

}  // namespace quorvane
