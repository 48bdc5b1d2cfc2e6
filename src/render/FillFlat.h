// Flat-shaded triangles: one colour per face, depth-tested. Draw mode 1
// (24.8 depths) and draw mode 10 (float depths), both banded.
#pragma once
#include <cstdint>

#include "render/ScanConvert.h"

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
// Row y from column xA (24.8 depth zA) to column xB (depth zB), right end
// exclusive, clipped to the render area and the band.
void FlatSpan(int32_t y, int32_t xA, Fixed8 zA, int32_t xB, Fixed8 zB, uint32_t colour, RenderBand band);

// Mode 10: as FillTriangleFlat with float depths against a float DepthBuffer,
// in the rows of band. A triangle with all x or all y negative is skipped
// before any set-up. The rows above the band are stepped over one by one,
// so a row gets the same depths whichever band draws it.
void FillTriangleFlatFloat(const FlatFloatCorner& a, const FlatFloatCorner& b, const FlatFloatCorner& c,
                           uint32_t colour, RenderBand band);
// Row y of a mode 10 triangle, clipped to the render area and the band.
void FlatSpanFloat(int32_t y, int32_t xA, float zA, int32_t xB, float zB, uint32_t colour, RenderBand band);

// The pixel loops of the two spans: count pixels from pixels/depths, pixel k
// at depth z + k x step (wrapping), written with colour where it passes the
// depth test. The four-wide versions and their scalar twins give the same
// result; the twins are the reference. FlatRun may read and write back
// unchanged the pixels up to room (>= count) from the first (see RunGroups).
void FlatRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 step,
             uint32_t colour);
void FlatRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 step, uint32_t colour);
void FlatRunFloat(uint32_t* pixels, uint32_t* depths, int32_t count, float z, float step, uint32_t colour);
void FlatRunFloatScalar(uint32_t* pixels, uint32_t* depths, int32_t count, float z, float step, uint32_t colour);

}  // namespace quorvane
