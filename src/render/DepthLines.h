// Depth-tested lines with interpolated attributes: draw modes 9 (Gouraud),
// 11 (EnvTable) and 12 (TextureImage), one segment per face, in two row bands
// on the band workers. No clipping: a line with an end outside the render
// area is not drawn at all.
#pragma once
#include <cstdint>

#include "render/FillGouraud.h"
#include "render/FillTextured.h"

namespace quorvane {

// From end a towards end b (or the other way, see below), n = the longer of
// |dx| and |dy| pixels, the second end itself never drawn; vertical and steep
// lines start at the upper end, the others at the left one. Each pixel's
// 24.8 depth is tested against DepthBuffer and stored where nearer; its
// bytes 0..2 are c1..c3 (interpolated, clamped to 0..255), byte 3 is 0.
void DrawLineGouraud(const GouraudCorner& a, const GouraudCorner& b);
// The same stepping; each pixel is the table element at the interpolated
// (u, v), copied whole.
void DrawLineTextured(const TexturedCorner& a, const TexturedCorner& b, const uint32_t* table);
// The same lines with only the pixels in the rows of band tested and drawn:
// two bands that cover the area draw what one call over every row draws.
void DrawLineGouraud(const GouraudCorner& a, const GouraudCorner& b, RenderBand band);
void DrawLineTextured(const TexturedCorner& a, const TexturedCorner& b, const uint32_t* table, RenderBand band);

}  // namespace quorvane
