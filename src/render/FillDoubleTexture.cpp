#include "render/FillDoubleTexture.h"

namespace quorvane {

void DoubleTextureSpan(int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB,
                       const uint32_t* envTable, const uint32_t* texture, RenderBand band) {
    ScanSpan<int32_t, BumpAttributeCount> span;
    if (!SetUpSpan<BumpRule>(y, endA, endB, band, span)) {
        return;
    }
    uint32_t* pixels = FrameRow(y);
    int32_t* depths = DepthRow(y);
    Fixed8 z = span.a[BumpDepth];
    Fixed8 ut = span.a[BumpUt];
    Fixed8 vt = span.a[BumpVt];
    Fixed8 ue = span.a[BumpUe];
    Fixed8 ve = span.a[BumpVe];
    for (int32_t x = span.x; x < span.end; ++x) {
        if (DepthTestStore(depths + x, z)) {
            const uint32_t environment = envTable[TableIndex(ue, ve)];
            const uint32_t texel = texture[TableIndex(ut, vt)];
            pixels[x] = MultiplyBytes(environment, texel) | 0xFF000000u;
        }
        z = WrapAdd(z, span.step[BumpDepth]);
        ut = WrapAdd(ut, span.step[BumpUt]);
        vt = WrapAdd(vt, span.step[BumpVt]);
        ue = WrapAdd(ue, span.step[BumpUe]);
        ve = WrapAdd(ve, span.step[BumpVe]);
    }
}

void FillTriangleDoubleTexture(const DoubleTextureCorner& a, const DoubleTextureCorner& b,
                               const DoubleTextureCorner& c, const uint32_t* envTable, const uint32_t* texture,
                               RenderBand band) {
    using Corner = ScanCorner<int32_t, BumpAttributeCount>;
    const auto corner = [](const BumpCorner& p) { return Corner{p.x, p.y, {p.z, p.ut, p.vt, p.ue, p.ve}}; };
    ScanTriangle<BumpRule, BumpAttributeCount>(corner(a), corner(b), corner(c), band,
                                               [&](int32_t y, const DoubleTextureEnd& endA,
                                                   const DoubleTextureEnd& endB) {
                                                   DoubleTextureSpan(y, endA, endB, envTable, texture, band);
                                               });
}

}  // namespace quorvane
