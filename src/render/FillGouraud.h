// Gouraud-shaded triangles: a colour per corner, interpolated linearly,
// depth-tested. Draw modes 2 (light-table colours) and 0 (spot-light colours).
#pragma once
#include <cstdint>

#include "render/DrawBand.h"

namespace quorvane {

// A corner with a colour: pixel position, 16-bit depth and three components
// 0..255; c1 goes to byte 0 (blue), c2 to byte 1 (green), c3 to byte 2 (red).
struct GouraudCorner {
    int16_t x, y, z;
    int16_t c1, c2, c3;
};

// Fills the triangle in the rows of band, interpolating the colours; each
// row restarts its colours from whole numbers. Writes FrameBuffer and
// DepthBuffer where the triangle lies in front.
void FillTriangleGouraud(const GouraudCorner& a, const GouraudCorner& b, const GouraudCorner& c, RenderBand band);
// The same triangle through the reference walk (ScanTriangle, SetUpSpan) and
// the pixel-by-pixel loop: the twin that FillTriangleGouraud must equal.
void FillTriangleGouraudScalar(const GouraudCorner& a, const GouraudCorner& b, const GouraudCorner& c,
                               RenderBand band);

}  // namespace quorvane
