// Gouraud-textured triangles: a TextureImage texel modulated channel by
// channel by an interpolated colour, depth-tested. Draw mode 6.
#pragma once
#include <cstdint>

#include "render/ScanConvert.h"

namespace quorvane {

// A corner with colour and texture coordinates: pixel position, 16-bit
// depth, components c1..c3 (0..255, c1 with byte 0) and u, v.
struct GouraudTexturedCorner {
    int16_t x, y, z;
    int16_t c1, c2, c3;
    int16_t u, v;
};

// One end of a row: column, a = {depth, c1, c2, c3, u, v}, all 24.8.
using GouraudTexturedEnd = ScanEnd<int32_t, 6>;

// Fills the triangle in the rows of band: each byte 0..2 is (texel byte x
// component) >> 8, byte 3 is 0. Texture coordinates are not checked; the
// element index wraps. Writes FrameBuffer and DepthBuffer.
void FillTriangleGouraudTextured(const GouraudTexturedCorner& a, const GouraudTexturedCorner& b,
                                 const GouraudTexturedCorner& c, const uint32_t* texture, RenderBand band);
// Row y between two ends (endA from the long edge), right end exclusive.
void GouraudTexturedSpan(int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB,
                         const uint32_t* texture, RenderBand band);

}  // namespace quorvane
