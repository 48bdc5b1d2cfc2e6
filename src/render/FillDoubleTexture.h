// Double-texture triangles (draw mode 7): an EnvTable element times a
// TextureImage element, byte by byte, at interpolated coordinates.
// Depth-tested.
#pragma once
#include <cstdint>

#include "render/FillBump.h"

namespace quorvane {

// The corners carry what the bump filler's carry: position, depth, texture
// coordinates (ut, vt) and environment coordinates (ue, ve). The edges and
// rows step as in the bump filler (BumpRule).
using DoubleTextureCorner = BumpCorner;

// Fills the triangle in the rows of band. A pixel in front of the stored
// depth records it and gets envTable at row ve >> 8, column ue >> 8 (as in
// draw mode 3) times texture at row vt >> 8, column ut >> 8, each index
// modulo 262144; byte 3 is 0xFF. Writes FrameBuffer and DepthBuffer.
void FillTriangleDoubleTexture(const DoubleTextureCorner& a, const DoubleTextureCorner& b,
                               const DoubleTextureCorner& c, const uint32_t* envTable, const uint32_t* texture,
                               RenderBand band);
// The same triangle through the reference walk and the pixel-by-pixel
// loop: the twin that FillTriangleDoubleTexture must equal.
void FillTriangleDoubleTextureScalar(const DoubleTextureCorner& a, const DoubleTextureCorner& b,
                                     const DoubleTextureCorner& c, const uint32_t* envTable, const uint32_t* texture,
                                     RenderBand band);

}  // namespace quorvane
