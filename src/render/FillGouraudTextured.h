// Gouraud-textured triangles: a TextureImage texel modulated channel by
// channel by an interpolated colour, depth-tested. Draw mode 6.
#pragma once
#include <immintrin.h>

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
// The same triangle through the reference walk and the pixel-by-pixel
// loop: the twin that FillTriangleGouraudTextured must equal.
void FillTriangleGouraudTexturedScalar(const GouraudTexturedCorner& a, const GouraudTexturedCorner& b,
                                       const GouraudTexturedCorner& c, const uint32_t* texture, RenderBand band);
// The pixel loop of a span: count pixels, pixel k at depth z + k x zStep,
// with the packed 24.8 components (c1, c2, c3, 0) components + k x
// componentStep and the coordinates (u + k x uStep, v + k x vStep), written
// where it passes the depth test. The four-wide version and its scalar twin
// give the same result; the four-wide one may read and write back unchanged
// the pixels up to room (>= count) from the first.
void GouraudTexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep,
                        __m128i components, __m128i componentStep, Fixed8 u, Fixed8 uStep, Fixed8 v, Fixed8 vStep,
                        const uint32_t* texture);
void GouraudTexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep,
                              __m128i components, __m128i componentStep, Fixed8 u, Fixed8 uStep, Fixed8 v,
                              Fixed8 vStep, const uint32_t* texture);
// Row y between two ends (endA from the long edge), right end exclusive.
void GouraudTexturedSpan(int32_t y, const GouraudTexturedEnd& endA, const GouraudTexturedEnd& endB,
                         const uint32_t* texture, RenderBand band);

}  // namespace quorvane
