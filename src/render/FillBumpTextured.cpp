#include "render/FillBumpTextured.h"

namespace quorvane {

void BumpTexturedSpan(int32_t y, const BumpTexturedEnd& endA, const BumpTexturedEnd& endB, const uint8_t* bumpMap,
                      const uint32_t* envTable, const uint32_t* texture, RenderBand band) {
    ScanSpan<int32_t, BumpTexturedAttributeCount> span;
    if (!SetUpSpan<BumpTexturedRule>(y, endA, endB, band, span)) {
        return;
    }
    uint32_t* pixels = FrameRow(y);
    int32_t* depths = DepthRow(y);
    Fixed8 z = span.a[BumpDepth];
    Fixed8 ut = span.a[BumpUt];
    Fixed8 vt = span.a[BumpVt];
    Fixed8 ue = span.a[BumpUe];
    Fixed8 ve = span.a[BumpVe];
    Fixed8 us = span.a[BumpTexturedUs];
    Fixed8 vs = span.a[BumpTexturedVs];
    for (int32_t x = span.x; x < span.end; ++x) {
        if (DepthTestStore(depths + x, z)) {
            const int32_t index = BumpEnvIndex(bumpMap, ut, vt, ue, ve);
            pixels[x] = index < 0 ? 0u : MultiplyBytes(envTable[index], texture[TableIndex(us, vs)]);
        }
        z = WrapAdd(z, span.step[BumpDepth]);
        ut = WrapAdd(ut, span.step[BumpUt]);
        vt = WrapAdd(vt, span.step[BumpVt]);
        ue = WrapAdd(ue, span.step[BumpUe]);
        ve = WrapAdd(ve, span.step[BumpVe]);
        us = WrapAdd(us, span.step[BumpTexturedUs]);
        vs = WrapAdd(vs, span.step[BumpTexturedVs]);
    }
}

void FillTriangleBumpTextured(const BumpTexturedCorner& a, const BumpTexturedCorner& b, const BumpTexturedCorner& c,
                              const uint8_t* bumpMap, const uint32_t* envTable, const uint32_t* texture,
                              RenderBand band) {
    using Corner = ScanCorner<int32_t, BumpTexturedAttributeCount>;
    const auto corner = [](const BumpTexturedCorner& p) {
        return Corner{p.x, p.y, {p.z, p.ut, p.vt, p.ue, p.ve, p.us, p.vs}};
    };
    ScanTriangle<BumpTexturedRule, BumpTexturedAttributeCount>(
        corner(a), corner(b), corner(c), band, [&](int32_t y, const BumpTexturedEnd& endA, const BumpTexturedEnd& endB) {
            BumpTexturedSpan(y, endA, endB, bumpMap, envTable, texture, band);
        });
}

}  // namespace quorvane
