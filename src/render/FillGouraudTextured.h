// Gouraud-textured triangles: a TextureImage texel modulated channel by
// channel by an interpolated colour, depth-tested. Draw mode 6.
#pragma once
#include <cstdint>

#include "render/DrawBand.h"

namespace quorvane {

// A corner with colour and texture coordinates: pixel position, 16-bit
// depth, components c1..c3 (0..255, c1 with byte 0) and u, v.
struct GouraudTexturedCorner {
    int16_t x, y, z;
    int16_t c1, c2, c3;
    int16_t u, v;
};

// Fills the triangle in the rows of band: each byte 0..2 is (texel byte x
// component) >> 8, byte 3 is 0. Texture coordinates are not checked; the
// element index wraps. Writes FrameBuffer and DepthBuffer.
void FillTriangleGouraudTextured(const GouraudTexturedCorner& a, const GouraudTexturedCorner& b,
                                 const GouraudTexturedCorner& c, const uint32_t* texture, RenderBand band);
// The same triangle through the reference walk and the pixel-by-pixel
// loop: the twin that FillTriangleGouraudTextured must equal.
void FillTriangleGouraudTexturedScalar(const GouraudTexturedCorner& a, const GouraudTexturedCorner& b,
                                       const GouraudTexturedCorner& c, const uint32_t* texture, RenderBand band);

}  // namespace quorvane
