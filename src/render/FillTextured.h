// Texture-mapped triangles: a 512 x 512 table sampled at affinely
// interpolated coordinates, nearest element, depth-tested. Draw modes 5
// (TextureImage), 3 (EnvTable) and the backdrop of the shadow pass.
#pragma once
#include <cstdint>

#include "render/ScanConvert.h"
#include "render/TableLookups.h"

namespace quorvane {

// A corner with table coordinates: pixel position, 16-bit depth, u (column)
// and v (row) of the table.
struct TexturedCorner {
    int16_t x, y, z;
    int16_t u, v;
};

// One end of a textured row: column, a = {depth, u, v}, all 24.8.
using TexturedEnd = ScanEnd<int32_t, 3>;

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
// The pixel loop of a span: count pixels, pixel k at depth z + k x zStep and
// coordinates (u + k x uStep, v + k x vStep), 24.8, written with its table
// element where it passes the depth test. The four-wide version and its
// scalar twin give the same result; the four-wide one may read and write
// back unchanged the pixels up to room (>= count) from the first.
void TexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep, Fixed8 u,
                 Fixed8 uStep, Fixed8 v, Fixed8 vStep, const uint32_t* table);
void TexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep, Fixed8 u,
                       Fixed8 uStep, Fixed8 v, Fixed8 vStep, const uint32_t* table);
// Row y between two ends (endA from the long edge), right end exclusive.
void TexturedSpan(int32_t y, const TexturedEnd& endA, const TexturedEnd& endB, const uint32_t* table,
                  RenderBand band);

}  // namespace quorvane
