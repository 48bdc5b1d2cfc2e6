// Double-texture triangles (draw mode 7): an EnvTable element times a
// TextureImage element, byte by byte, at interpolated coordinates.
// Depth-tested.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "render/FillBump.h"
#include "render/TableLookups.h"

namespace quorvane {

// The corners carry what the bump filler's carry: position, depth, texture
// coordinates (ut, vt) and environment coordinates (ue, ve). The edges and
// rows step as in the bump filler (BumpRule).
using DoubleTextureCorner = BumpCorner;
using DoubleTextureEnd = BumpEnd;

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
// The pixel loop of a span: count pixels, pixel k with its attributes at
// a + k x step (as in BumpEnd), the two tables' elements multiplied, written
// where it passes the depth test. The four-wide version and its scalar twin
// give the same result; the four-wide one may read and write back unchanged
// the pixels up to room (>= count) from the first.
void DoubleTextureRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                      const int32_t (&a)[BumpAttributeCount], const int32_t (&step)[BumpAttributeCount],
                      const uint32_t* envTable, const uint32_t* texture);
void DoubleTextureRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[BumpAttributeCount],
                            const int32_t (&step)[BumpAttributeCount], const uint32_t* envTable,
                            const uint32_t* texture);
// Row y between two ends (endA from the long edge), right end exclusive.
void DoubleTextureSpan(int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB,
                       const uint32_t* envTable, const uint32_t* texture, RenderBand band);

}  // namespace quorvane
