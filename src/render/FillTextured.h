// Texture-mapped triangles: a 512 x 512 table sampled at affinely
// interpolated coordinates, nearest element, depth-tested. Draw modes 5
// (TextureImage), 3 (EnvTable) and the backdrop of the shadow pass.
#pragma once
#include <cstdint>

#include "render/DrawBand.h"

namespace quorvane {

// A corner with table coordinates: pixel position, 16-bit depth, u (column)
// and v (row) of the table.
struct TexturedCorner {
    int16_t x, y, z;
    int16_t u, v;
};

// Fills the triangle with elements of table in the rows of band. A corner
// coordinate below 0 or above 511 skips the whole triangle. Texels are
// copied whole, byte 3 included. Writes FrameBuffer and DepthBuffer. Eight
// pixels at a time where the processor has AVX2, four otherwise.
void FillTriangleTextured(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                          const uint32_t* table, RenderBand band);
// The same triangle through the reference walk and the pixel-by-pixel
// loop: the twin that FillTriangleTextured must equal.
void FillTriangleTexturedScalar(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                                const uint32_t* table, RenderBand band);

}  // namespace quorvane
