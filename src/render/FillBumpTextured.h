// Bump-and-texture triangles (draw mode 8): the bump-displaced EnvTable
// lookup of draw mode 4 times a TextureImage element, byte by byte; BumpMap
// and the texture are addressed by two separately interpolated copies of the
// texture coordinates. Depth-tested.
#pragma once
#include <cstdint>

#include "render/FillBump.h"

namespace quorvane {

// A corner: position, 16-bit depth, (ut, vt) for BumpMap, (ue, ve) for
// EnvTable and (us, vs) for the texture (the dispatcher passes the texture
// coordinates twice).
struct BumpTexturedCorner {
    int16_t x, y, z;
    int16_t ut, vt, ue, ve, us, vs;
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
