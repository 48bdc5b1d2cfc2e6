// Hands every face to the rasterizer of the current draw mode, for one band.
#pragma once
#include <cstdint>

#include "render/VecMath.h"

namespace quorvane {

struct RenderBand {
    int32_t bandTop;     // first row drawn
    int32_t bandBottom;  // row after the last
};

// True for the draw modes whose faces are drawn in two row bands, one per
// band worker: the fillers of modes 0..8 and 10 and the depth-tested lines of
// modes 9, 11 and 12. The plain lines and nodes of modes 13 and 14 have no
// band limits and cover every row in one call.
bool DrawModeHasBands(int mode);
// Band 0 or 1 (the banded modes); ignored in the others, which cover every
// row. Prepares the corners (below) and draws; one caller at a time.
void DrawBand(int band);
// Thread body of a band worker: draws the faces of band 0 or 1 with corners
// prepared before (PrepareBandCorners by both workers, or PrepareCorners).
void BandWorker(int band);

// The rows that band 0 or 1 covers in the current draw mode: the upper or
// lower half in the banded modes (the upper one has RenderHeight / 2 rows),
// the whole area in the others.
RenderBand BandRows(int band);
// Every face in the current draw mode, drawn only into the rows of band
// (the banded modes; the others always draw the whole area). DrawBand(b) is
// DrawBandRows(BandRows(b)); with {0, RenderHeight} one call draws what the
// two band workers draw together. Prepares the corners first; one caller at
// a time.
void DrawBandRows(RenderBand band);

// The corners of a frame. Every face hands on, per corner, values that
// depend only on its vertex: the rounded screen position and what the draw
// mode takes from the view normal (a light colour, environment coordinates,
// the spot-light colour). They are computed once per vertex and frame into
// a process-wide table, from ScreenVertices, ViewNormals and the maps, for
// the current DrawMode; the faces read them from there.
// Prepares the corners of vertices first..end - 1 (end <= VertexCount).
void PrepareCorners(uint32_t first, uint32_t end);
// The share of band worker 0 or 1: the first or the second half of the
// vertices (and in draw modes 4 and 8 of BumpSlopes, from BumpMap). Both
// together prepare everything the faces read.
void PrepareBandCorners(int band);
// DrawBandRows without the preparation: the corners of every vertex (and in
// draw modes 4 and 8 BumpSlopes) must be prepared for this frame. Two calls
// for disjoint bands may run at once.
void DrawPreparedBand(RenderBand band);

// The per-corner values of the dispatch, for tests and the shadow pass.
// A screen coordinate to a signed 16-bit pixel: nearest, ties to even; a
// non-finite result or one outside -32768..32767 becomes -32768.
int16_t ScreenCoordinate(float value);
// A normal component to a map coordinate, component x 255 + 255 to the
// nearest (ties to even); -32768 when not finite or beyond 16 bits.
int16_t MapCoordinate(float component);
// The LightTable entry at the map coordinates of n (x the column, y the
// row); a non-finite component counts as 0.
uint32_t LightColour(const Vec3& n);
// The colour of a face of modes 1 and 10 from its three view normals: the
// mean normal in extended precision to its LightTable entry, top byte 0xFF.
uint32_t FaceColour(const Vec3& n0, const Vec3& n1, const Vec3& n2);

}  // namespace quorvane
