// Texture-mapped triangles: a 512 x 512 table sampled at affinely
// interpolated coordinates, nearest element, depth-tested. Draw modes 5
// (TextureImage), 3 (EnvTable) and the backdrop of the shadow pass.
#pragma once
#include <cstdint>

#include "render/ScanConvert.h"

namespace quorvane {

// A corner with table coordinates: pixel position, 16-bit depth, u (column)
// and v (row) of the table.
struct TexturedCorner {
    int16_t x, y, z;
    int16_t u, v;
};

// One end of a textured row: column, a = {depth, u, v}, all 24.8.
using TexturedEnd = ScanEnd<int32_t, 3>;

// The table element at 24.8 coordinates (u, v): row v >> 8, column u >> 8,
// the index taken modulo 262144 so that it never leaves the table.
inline uint32_t TableIndex(Fixed8 u, Fixed8 v) {
    return ((static_cast<uint32_t>(Fixed8Floor(v)) << 9) + static_cast<uint32_t>(Fixed8Floor(u))) & 0x3FFFFu;
}

// Fills the triangle with elements of table in the rows of band. A corner
// coordinate below 0 or above 511 skips the whole triangle. Texels are
// copied whole, byte 3 included. Writes FrameBuffer and DepthBuffer.
void FillTriangleTextured(const TexturedCorner& a, const TexturedCorner& b, const TexturedCorner& c,
                          const uint32_t* table, RenderBand band);
// Row y between two ends (endA from the long edge), right end exclusive.
void TexturedSpan(int32_t y, const TexturedEnd& endA, const TexturedEnd& endB, const uint32_t* table,
                  RenderBand band);

}  // namespace quorvane
