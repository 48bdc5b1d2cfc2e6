// Flat-shaded triangles: one colour per face, depth-tested. Draw mode 1
// (24.8 depths) and draw mode 10 (float depths), both banded.
#pragma once
#include <cstdint>

#include "render/DrawBand.h"

namespace quorvane {

// A corner of a mode 1 triangle: pixel position and 16-bit depth.
struct FlatCorner {
    int16_t x, y, z;
};

// A corner of a mode 10 triangle: pixel position and float depth.
struct FlatFloatCorner {
    int16_t x, y;
    float z;
};

// Fills the triangle with colour (byte 3 forced to 0xFF) where it lies in
// front of DepthBuffer (24.8), in the rows of band. Writes FrameBuffer and
// DepthBuffer.
void FillTriangleFlat(const FlatCorner& a, const FlatCorner& b, const FlatCorner& c, uint32_t colour,
                      RenderBand band);
// The same triangle through the reference walk and the pixel-by-pixel loop:
// the twin that FillTriangleFlat must equal.
void FillTriangleFlatScalar(const FlatCorner& a, const FlatCorner& b, const FlatCorner& c, uint32_t colour,
                            RenderBand band);
// Mode 10: as FillTriangleFlat with float depths against a float DepthBuffer,
// in the rows of band. A triangle with all x or all y negative is skipped
// before any set-up. The rows above the band are stepped over one by one,
// so a row gets the same depths whichever band draws it.
void FillTriangleFlatFloat(const FlatFloatCorner& a, const FlatFloatCorner& b, const FlatFloatCorner& c,
                           uint32_t colour, RenderBand band);

}  // namespace quorvane
