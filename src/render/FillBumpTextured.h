// Bump-and-texture triangles (draw mode 8): the bump-displaced EnvTable
// lookup of draw mode 4 times a TextureImage element, byte by byte; BumpMap
// and the texture are addressed by two separately interpolated copies of the
// texture coordinates. Depth-tested.
#pragma once
#include <cstdint>

#include "render/FillDoubleTexture.h"

namespace quorvane {

// A corner: position, 16-bit depth, (ut, vt) for BumpMap, (ue, ve) for
// EnvTable and (us, vs) for the texture (the dispatcher passes the texture
// coordinates twice).
struct BumpTexturedCorner {
    int16_t x, y, z;
    int16_t ut, vt, ue, ve, us, vs;
};

// Attributes of a bump-and-texture row: the bump row's, then (us, vs).
enum BumpTexturedAttribute { BumpTexturedUs = BumpAttributeCount, BumpTexturedVs, BumpTexturedAttributeCount };

// One end of a row: column, a = {depth, ut, vt, ue, ve, us, vs}, all 24.8.
using BumpTexturedEnd = ScanEnd<int32_t, BumpTexturedAttributeCount>;

// The walk of this filler. Along an edge the depth follows FixedRule and the
// six table coordinates step by (to - from) / (dy / 255) in single precision,
// rounded to nearest (ties to even). Across a row all seven attributes, the
// depth included, step by (right - left) / dx in single precision, rounded
// likewise. A quotient out of the 32-bit range gives INT32_MIN.
struct BumpTexturedRule : FixedRule {
    template <typename L>
    [[gnu::always_inline]] static L EdgeStep(int g, L from, L to, int32_t dy) {
        const L coordinates = RoundedQuotients(to - from, static_cast<float>(dy) / 255.0f);
        return g == 0 ? coordinates.WithFirst(PlainStep(from.First(), to.First(), dy)) : coordinates;
    }
    template <typename L>
    [[gnu::always_inline]] static L SpanStep(int, L left, L right, int32_t dx) {
        return RoundedQuotients(right - left, static_cast<float>(dx));
    }
};

// Fills the triangle in the rows of band, the slopes of its height map and
// the texels taken from slopeTexels (BuildBumpSlopeTexels of that map's
// slopes and that texture). The corners' (us, vs) are their (ut, vt), as the
// dispatcher passes them: the texel is read at the bump position. A pixel in
// front of the stored depth records it; it is black (all four bytes 0) where
// the displaced environment position leaves the table, and otherwise that
// EnvTable element times the texel, all four bytes. Writes FrameBuffer and
// DepthBuffer. Four pixels at a time; with AVX2 a frame draws mode 8 through
// BumpSamples.h instead.
void FillTriangleBumpTexturedJoined(const BumpTexturedCorner& a, const BumpTexturedCorner& b,
                                    const BumpTexturedCorner& c, const uint64_t* slopeTexels,
                                    const uint32_t* envTable, RenderBand band);
// The same triangle from the height map and the texture themselves, the
// texture read at (us, vs) (row vs >> 8, column us >> 8, index modulo
// 262144), through the reference walk and the pixel-by-pixel loop: the twin
// that FillTriangleBumpTexturedJoined and the sampled fill of mode 8 must
// equal.
void FillTriangleBumpTexturedScalar(const BumpTexturedCorner& a, const BumpTexturedCorner& b,
                                    const BumpTexturedCorner& c, const uint8_t* bumpMap, const uint32_t* envTable,
                                    const uint32_t* texture, RenderBand band);

}  // namespace quorvane
