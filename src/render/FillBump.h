// Bump-mapped triangles (draw mode 4): EnvTable looked up at the interpolated
// environment coordinates, displaced by the slopes of BumpMap at the
// interpolated texture coordinates. Depth-tested.
#pragma once
#include <cstdint>

#include "render/DrawBand.h"
#include "render/TableLookups.h"

namespace quorvane {

// A corner of a bump-mapped face: pixel position, 16-bit depth, texture
// coordinates (ut column, vt row of BumpMap) and environment coordinates
// (ue, ve).
struct BumpCorner {
    int16_t x, y, z;
    int16_t ut, vt, ue, ve;
};

// Fills the triangle in the rows of band, the slopes of its height map taken
// from slopes (BuildBumpSlopes of that map). A pixel in front of the stored
// depth records its depth and shows the displaced EnvTable element, or black
// (0) where that position leaves the table. No corner coordinate is checked.
// Writes FrameBuffer and DepthBuffer. Four pixels at a time; with AVX2 a
// frame draws mode 4 through BumpSamples.h instead.
void FillTriangleBumpSloped(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c, const uint32_t* slopes,
                            const uint32_t* envTable, RenderBand band);
// The same triangle from the height map itself, through the reference walk
// and the pixel-by-pixel loop: the twin that FillTriangleBumpSloped and the
// sampled fill of mode 4 must equal.
void FillTriangleBumpScalar(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c, const uint8_t* bumpMap,
                            const uint32_t* envTable, RenderBand band);

}  // namespace quorvane
