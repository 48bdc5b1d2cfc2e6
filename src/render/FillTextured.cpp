#include "render/FillTextured.h"

namespace quorvane {

namespace {

using TexturedCornerRecord = ScanCorner<int32_t, 3>;

inline bool InsideTable(int16_t coordinate) { return coordinate >= 0 && coordinate < MapSize; }

}  // namespace

void TexturedSpan(int32_t y, const TexturedEnd& endA, const TexturedEnd& endB, const uint32_t* table,
                  RenderBand band) {
    ScanSpan<int32_t, 3> span;
    if (!SetUpSpan<FixedRule, 3>(y, endA, endB, band, span)) {
        return;
    }
    uint32_t* pixels = FrameRow(y);
    int32_t* depths = DepthRow(y);
    Fixed8 z = span.a[0];
    Fixed8 u = span.a[1];
    Fixed8 v = span.a[2];
    for (int32_t x = span.x; x < span.end; ++x) {
        if (DepthTestStore(depths + x, z)) {
            pixels[x] = table[TableIndex(u, v)];
        }
        z = WrapAdd(z, span.step[0]);
        u = WrapAdd(u, span.step[1]);
        v = WrapAdd(v, span.step[2]);
    }
}

void FillTriangleTextured(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                          const uint32_t* table, RenderBand band) {
    if (!(InsideTable(a.u) && InsideTable(a.v) && InsideTable(b.u) && InsideTable(b.v) && InsideTable(c.u) &&
          InsideTable(c.v))) {
        return;
    }
    const auto corner = [](const TexturedCorner& p) { return TexturedCornerRecord{p.x, p.y, {p.z, p.u, p.v}}; };
    ScanTriangle<FixedRule, 3>(corner(a), corner(b), corner(c), band,
                               [&](int32_t y, const TexturedEnd& endA, const TexturedEnd& endB) {
                                   TexturedSpan(y, endA, endB, table, band);
                               });
}

}  // namespace quorvane
