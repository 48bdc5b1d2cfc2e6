#include "render/FillGouraudTextured.h"

#include <algorithm>

#include "render/FillTextured.h"

namespace quorvane {

namespace {

using GouraudTexturedCornerRecord = ScanCorner<int32_t, 6>;

// One channel: the texel byte at shift times the component (accumulator >> 8,
// held to 0..255), shifted right by 8; so 255 under 255 gives 254.
inline uint32_t Modulate(uint32_t texel, int shift, Fixed8 accumulator) {
    const uint32_t component = static_cast<uint32_t>(std::clamp(Fixed8Floor(accumulator), 0, 255));
    return (((texel >> shift) & 0xFFu) * component >> 8) << shift;
}

}  // namespace

void GouraudTexturedSpan(int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB,
                         const uint32_t* texture, RenderBand band) {
    ScanSpan<int32_t, 6> span;
    if (!SetUpSpan<FixedRule, 6>(y, endA, endB, band, span)) {
        return;
    }
    uint32_t* pixels = FrameRow(y);
    int32_t* depths = DepthRow(y);
    Fixed8 z = span.a[0];
    Fixed8 c1 = span.a[1];
    Fixed8 c2 = span.a[2];
    Fixed8 c3 = span.a[3];
    Fixed8 u = span.a[4];
    Fixed8 v = span.a[5];
    for (int32_t x = span.x; x < span.end; ++x) {
        if (DepthTestStore(depths + x, z)) {
            const uint32_t texel = texture[TableIndex(u, v)];
            pixels[x] = Modulate(texel, 0, c1) | Modulate(texel, 8, c2) | Modulate(texel, 16, c3);
        }
        z = WrapAdd(z, span.step[0]);
        c1 = WrapAdd(c1, span.step[1]);
        c2 = WrapAdd(c2, span.step[2]);
        c3 = WrapAdd(c3, span.step[3]);
        u = WrapAdd(u, span.step[4]);
        v = WrapAdd(v, span.step[5]);
    }
}

void FillTriangleGouraudTextured(const GouraudTexturedCorner& a, const GouraudTexturedCorner& b,
                                 const GouraudTexturedCorner& c, const uint32_t* texture, RenderBand band) {
    const auto corner = [](const GouraudTexturedCorner& p) {
        return GouraudTexturedCornerRecord{p.x, p.y, {p.z, p.c1, p.c2, p.c3, p.u, p.v}};
    };
    ScanTriangle<FixedRule, 6>(corner(a), corner(b), corner(c), band,
                               [&](int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB) {
                                   GouraudTexturedSpan(y, endA, endB, texture, band);
                               });
}

}  // namespace quorvane
