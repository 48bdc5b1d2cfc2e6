// Draw mode 0, "Shadow + spot light": the textured backdrop, the object's
// shadow cast on it, and the spot-light colour of every corner.
#pragma once
#include <cstdint>

#include "render/DrawBand.h"
#include "maths/VecMath.h"

namespace quorvane {

// Taken off a shadowed pixel byte by byte (floor 0): 175 off blue, green and
// red, 255 off the fourth byte.
constexpr uint32_t ShadowColour = 0xFFAFAFAF;
// Depth of the four backdrop corners.
constexpr int16_t BackdropDepth = 5500;

// A shadow corner in render-area pixels.
struct ShadowPoint {
    int16_t x, y;
};

// Paints the TextureImage backdrop over the whole render area at depth 5500,
// clears ShadowMask, and darkens the region where the object's faces fall
// when pushed along the rays from SpotLight. Reads ScreenVertices before the
// drag offsets and the centre translation; writes FrameBuffer, DepthBuffer
// (the backdrop only) and ShadowMask. One caller at a time; the same as
// ShadowBackdrop, ClearShadowMask, PrepareShadowPoints and DrawShadows over
// every row and vertex.
void ShadowPass();

// The pieces of ShadowPass, for the band workers: each writes only the rows
// it is given (the backdrop, the mask, the shadows) or the shadow points of
// the vertices it is given, so two calls for disjoint rows or vertices may
// run at once. The points of every vertex must be ready before DrawShadows.
void ShadowBackdrop(RenderBand rows);
// The rows of FrameBuffer set to 0 when clearFrame (otherwise left as they
// are), the rows of DepthBuffer to farDepth, then ShadowBackdrop(rows): the
// same result, with the backdrop's colours and covered columns kept from an
// earlier call on the same rows, area size and far depth (per thread), so
// that a frame copies them instead of sampling TextureImage again. A change
// of TextureImage is seen and the colours taken afresh.
void ClearRowsAndPaintBackdrop(RenderBand rows, bool clearFrame, uint32_t farDepth);
// The backdrop's colours as kept for a set of rows (per thread).
struct BackdropRecord;
// ClearRowsAndPaintBackdrop, except that where it would copy kept colours it
// leaves them to the DrawShadows that follows on the same thread, which then
// copies them with the shadows already taken off: the record is returned
// (nullptr when the backdrop was painted here), and until then the frame
// pixels that it covers hold whatever they held.
const BackdropRecord* ClearRowsAndStartBackdrop(RenderBand rows, bool clearFrame, uint32_t farDepth);
void ClearShadowMask(RenderBand rows);

// The rectangle of ShadowMask that a DrawShadows call marked in its rows,
// kept from one frame to the next so that the next frame clears only that
// much: Top <= y < Bottom, Left <= x < Right (empty when Top == Bottom).
struct ShadowMarks {
    const uint8_t* Mask = nullptr;
    int32_t Width = -1;
    int32_t Height = -1;
    RenderBand Rows = {0, 0};
    uint32_t Writes = 0;  // the mask's other writes when the marks were made
    int32_t Top = 0, Bottom = 0, Left = 0, Right = 0;
};
// The rows of ShadowMask cleared as ClearShadowMask does, given the record of
// the last DrawShadows on the same rows: when nothing else has written the
// mask since (ShadowSpan, FillShadowTriangle and the like; a caller that
// writes ShadowMask by hand clears it with ClearShadowMask) and the area is
// the same, only the marked rectangle is cleared, the rest being clear still.
void ClearShadowMarks(RenderBand rows, const ShadowMarks& marks);
// The shadow corner of vertices first..end - 1 from ScreenVertices (before
// the drag offsets and the centre translation), into a process-wide table.
void PrepareShadowPoints(uint32_t first, uint32_t end);
// The shadow-point table made for count vertices, before the workers fill
// it; false when the memory cannot be had.
bool FitShadowPointTable(uint32_t count);
// Every face's shadow triangle in the rows given, on a ShadowMask that is
// clear in those rows (ClearShadowMask): the same as FillShadowTriangle of
// every face in stored order.
void DrawShadows(RenderBand rows);
// DrawShadows keeping in marks the rectangle it marked, for ClearShadowMarks.
// After ClearRowsAndStartBackdrop(rows, ...) returned backdrop, its colours
// go into the frame in the pass that darkens the marked pixels.
void DrawShadows(RenderBand rows, ShadowMarks& marks, const BackdropRecord* backdrop = nullptr);
// DrawShadows of the faces given: the same as of every face when they hold
// every face whose shadow reaches the rows (ShadowFaceRows).
void DrawShadows(RenderBand rows, ShadowMarks& marks, const BackdropRecord* backdrop, const FaceLists& faces);
// The rows first .. last of the render area that face's shadow triangle can
// mark (none of row 0 or of a corner's row); false when it marks none: a
// vertex the object does not have, every x negative, or no row between.
bool ShadowFaceRows(uint32_t face, int32_t& first, int32_t& last);
// FillShadowTriangle drawing only the rows of rows.
void FillShadowTriangleRows(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, uint32_t colour, RenderBand rows);
// The pixel-by-pixel twin of ShadowSpan.
void ShadowSpanScalar(int32_t xa, int32_t xb, int32_t y, uint32_t colour);

// The shadow corner of screen position v (before the drag offsets and the
// centre translation): v pushed along the ray from SpotLight by
// BuildShadowMatrix, each coordinate rounded to nearest (ties to even; a
// non-finite or out-of-range value as INT32_MIN), plus half the render
// area's size, saturated to 16 bits. ShadowPointsOf does count of them four
// at a time with the same arithmetic.
ShadowPoint ShadowPointOf(const Vec3& v);
void ShadowPointsOf(const Vec3* screen, uint32_t count, ShadowPoint* out);

// The matrix that throws a corner along its light ray l (from the light to
// the corner): rows LightDirection[i] x (l, 1), with D . (l, 1) added on the
// diagonal. Applied by TransformPoints4 it gives (D . l) v + (D . v) l.
Mat4 BuildShadowMatrix(const Vec3& l);

// Darkens the triangle by colour through ShadowMask: rows top to bottom - 1,
// 16.16 edges truncated, nothing when every x or every y is negative.
void FillShadowTriangle(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, uint32_t colour);

// Row y from min(xa, xb) up to but not including max(xa, xb), clamped to the
// render area; rows 0 and >= RenderHeight are never touched. A pixel whose
// ShadowMask byte is 0 loses colour byte by byte (floor 0) and gets mask 1;
// a marked pixel is left alone, so overlapping shadows darken once.
void ShadowSpan(int32_t xa, int32_t xb, int32_t y, uint32_t colour);

// The spot-light colour of a corner at centredPosition (ScreenVertices after
// the centre translation) with view normal viewNormal, lit from SpotLight with
// the weights of light 0 (HighColour specular, MidColour ambient, LowColour
// diffuse). out receives the Gouraud filler's components c1, c2, c3 (blue,
// green, red bytes): the stored channel 2, 0 and 1 results in that order,
// each 0..255.
void SpotLightColour(const Vec3& centredPosition, const Vec3& viewNormal, uint8_t out[3]);
// SpotLightColour of the four corners centredPositions[0..3] with normals
// viewNormals[0..3], four at once with the same arithmetic, each packed as
// c1 | c2 << 8 | c3 << 16.
void SpotLightColours4(const Vec3* centredPositions, const Vec3* viewNormals, uint32_t packed[4]);

}  // namespace quorvane
