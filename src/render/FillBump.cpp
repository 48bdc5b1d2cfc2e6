#include "render/FillBump.h"

namespace quorvane {

void BumpSpan(int32_t y, const BumpEnd& endA, const BumpEnd& endB, const uint8_t* bumpMap, const uint32_t* envTable,
              RenderBand band) {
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
            const int32_t index = BumpEnvIndex(bumpMap, ut, vt, ue, ve);
            pixels[x] = index < 0 ? 0u : envTable[index];
        }
        z = WrapAdd(z, span.step[BumpDepth]);
        ut = WrapAdd(ut, span.step[BumpUt]);
        vt = WrapAdd(vt, span.step[BumpVt]);
        ue = WrapAdd(ue, span.step[BumpUe]);
        ve = WrapAdd(ve, span.step[BumpVe]);
    }
}

void FillTriangleBump(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c, const uint8_t* bumpMap,
                      const uint32_t* envTable, RenderBand band) {
    using Corner = ScanCorner<int32_t, BumpAttributeCount>;
    const auto corner = [](const BumpCorner& p) { return Corner{p.x, p.y, {p.z, p.ut, p.vt, p.ue, p.ve}}; };
    ScanTriangle<BumpRule, BumpAttributeCount>(
        corner(a), corner(b), corner(c), band,
        [&](int32_t y, const BumpEnd& endA, const BumpEnd& endB) { BumpSpan(y, endA, endB, bumpMap, envTable, band); });
}

}  // namespace quorvane
