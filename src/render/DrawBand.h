// The bands of a frame and the drawing of its faces into them: the frame's
// record, the band geometry (FrameBands.cpp), the corner preparation
// (PrepareCorners.cpp), the dispatch of every face to the rasterizer of the
// draw mode (DrawBand.cpp, ModeFaces.h) and the binned bands on the workers
// (BandBins.cpp).
#pragma once
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "maths/VecMath.h"

namespace quorvane {

struct RenderBand {
    int32_t bandTop;     // first row drawn
    int32_t bandBottom;  // row after the last
};

// Faces in stored order, as the workers bin them: each bin on a cache line
// of its own, as the workers fill theirs side by side.
struct alignas(64) FaceBin {
    std::vector<uint32_t> Faces;
};
// The faces of Bins[0] .. Bins[Count - 1] one bin after the other, each face
// at most once; every face of the object when Bins is nullptr.
struct FaceLists {
    const FaceBin* Bins = nullptr;
    int Count = 0;
};

// The element being dragged and how far: its screen vertices move by
// (Dx, Dy) before the faces are drawn. The indices as the edit state keeps
// them: Vertex 1 + index (0 none); Face three indices (none when the first
// two are 0); Edge 1 + first index and the second index (none when both 0).
struct DragRecord {
    float Dx = 0, Dy = 0;
    uint32_t Vertex = 0;
    uint32_t Face[3] = {0, 0, 0};
    uint32_t Edge[2] = {0, 0};
};

struct BackdropRecord;  // render/ShadowPass.h

// Everything one frame is drawn with, made once before its band jobs and
// handed to each of them; nothing of it changes while they run.
struct FrameRecord {
    uint8_t Mode = 0;            // the draw mode
    // The banded modes cut the render area into BandCount bands of equal
    // rows (FrameBand). Drawn on the workers, each draws the bands of its
    // share (ShareOf) and then helps with the others' bands not yet taken;
    // with OwnBands, worker k draws band k.
    uint16_t BandCount = 2;
    bool OwnBands = false;
    // The faces of modes 4, 7 and 8 on the eight-pixel loops only record
    // samples, each band's shading follows its faces (render/BumpSamples.h).
    bool Sampled = false;
    // The tables built from the maps that the faces read: BumpSlopes (modes
    // 4 and 8), BumpSlopeTexels (8), EnvByColumn (4 and 8 sampled).
    bool ReadsSlopes = false;
    bool ReadsSlopeTexels = false;
    bool ReadsEnvByColumn = false;
    // The frame's first job clears its rows of FrameBuffer; not so under
    // motion blur, which turns them into the faded old image meanwhile. In a
    // sampled frame the shading writes black to every pixel it has no sample
    // for, and the clear is left to it (ShadingClears).
    bool ClearFrame = true;
    bool ShadingClears = false;
    // The rows of a band are cleared by the worker that draws it, just
    // before its faces (DrawPreparedBands), while they are still in its
    // cache when the faces come; otherwise the frame's first job clears them.
    bool ClearInBands = false;
    uint32_t FarDepth = 0;       // what the depth rows are cleared to
    Mat3 Rotation = {};          // for the normals
    Mat3 Scaled = {};            // the rotation times the zoom, for the points
    DragRecord Drag;
    // Mode 0 (a band a worker): per band, the backdrop colours its first job kept for its
    // shadows to copy in (an entry nullptr where it painted them); nullptr
    // for none. Filled by the first job, read by the before calls of
    // DrawPreparedBands.
    const BackdropRecord* const* Backdrops = nullptr;
};

// One band as DrawPreparedBands hands it to its before call.
struct BandStart {
    const FrameRecord& Frame;
    int Band;
    RenderBand Rows;
    // Mode 0: the faces whose shadows reach the band (ShadowFaceRows), from
    // the bins; every face (Bins nullptr) where the frame is drawn in one band.
    FaceLists ShadowFaces;
    // Frame.Backdrops[Band], or nullptr.
    const BackdropRecord* Backdrop;
};

// The record of a frame of draw mode in the current render area, its rows
// cleared, no drag, zero matrices: what RenderFrame starts from, and all
// that drawing prepared faces needs. Its bands are those FrameBandCount
// gives for workers and halves.
FrameRecord FrameFor(int mode, int workers = 2, bool halves = true);

// The most bands a frame is cut into.
constexpr int MaxFrameBands = 256;
// How many bands a banded frame is cut into for workers band workers: one
// with one worker, the two equal halves with two where halves is set (what
// --threads 2 asks for), and four a worker otherwise (a worker that is done
// with its own takes the others' bands not yet taken, so that workers whose
// rows hold more of the object are helped, and a band's rows are still in
// its worker's cache from their clear when its faces come); mode 0 has one a worker, each
// drawing its own (its shadows keep per-thread records). Never more than the
// render area has rows, and at least 1.
int FrameBandCount(int mode, int workers, bool halves = true);
// The rows of FrameBuffer set to 0 where the frame clears them and the
// shading does not (ClearFrame, ShadingClears), and those of DepthBuffer to
// the far depth.
void ClearBandRows(const FrameRecord& frame, RenderBand rows);
// The rows of band (0 .. frame.BandCount - 1): the equal share of the rows
// in order; the whole area in the modes without bands.
RenderBand FrameBand(const FrameRecord& frame, int band);

// True for the draw modes whose faces are drawn in row bands (FrameBandCount
// of them, drawn by the band workers): the fillers of modes 0..8 and 10 and
// the depth-tested lines of modes 9, 11 and 12. The plain lines and nodes of
// modes 13 and 14 have no band limits and cover every row in one call.
bool DrawModeHasBands(int mode);
// Band 0 .. BandCount - 1 (the banded modes); ignored in the others, which
// cover every row. Prepares the corners (below) and draws; one caller at a
// time.
void DrawBand(const FrameRecord& frame, int band);
// The faces of every band with corners prepared before (PrepareBandCorners
// by every worker, or PrepareCorners), on the band workers: each face is
// first put in the bins of the bands its rows reach, once, the workers each
// taking a share of the faces; then the workers draw the bands from their
// bins, in stored order. The same pixels as DrawPreparedBand of each band
// (after ClearBandRows where frame.ClearInBands).
// frame.BandCount must be at most MaxFrameBands, and frame.OwnBands needs a
// band for each worker. With before set, the worker that takes a band calls
// before(band) first (on the same thread).
void DrawPreparedBands(const FrameRecord& frame, void (*before)(const BandStart& band) = nullptr);

// The rows of band 0 or 1 of a frame cut in two equal halves (what
// --threads 2 draws, FrameBand with BandCount 2): the upper or lower half in
// the banded modes (the upper one has RenderHeight / 2 rows), the whole area
// in the others.
RenderBand BandRows(int mode, int band);
// Every face in the frame's draw mode, drawn only into the rows of band
// (the banded modes; the others always draw the whole area). DrawBand(f, b)
// is DrawBandRows(f, FrameBand(f, b)); with {0, RenderHeight} one call draws
// what all the bands draw together. Prepares the corners first; one caller
// at a time.
void DrawBandRows(const FrameRecord& frame, RenderBand band);

// The corners of a frame. Every face hands on, per corner, values that
// depend only on its vertex: the rounded screen position and what the draw
// mode takes from the view normal (a light colour, environment coordinates,
// the spot-light colour). They are computed once per vertex and frame into
// a process-wide table, from ScreenVertices, ViewNormals and the maps, for
// the frame's draw mode; the faces read them from there.
// Prepares the corners of vertices first..end - 1 (end <= VertexCount).
void PrepareCorners(const FrameRecord& frame, uint32_t first, uint32_t end);
// The corner table made for count vertices, before the workers fill it;
// false when the memory cannot be had.
bool FitCornerTable(uint32_t count);
// The share of band worker of workers: its equal share of the vertices
// (ShareOf), and of the tables the frame reads where their maps changed
// since that worker last built its share. All together prepare everything
// the faces read.
void PrepareBandCorners(const FrameRecord& frame, int worker, int workers);
// DrawBandRows without the preparation: the corners of every vertex (and
// the tables the frame reads) must be prepared for this frame. Two calls for
// disjoint bands may run at once.
void DrawPreparedBand(const FrameRecord& frame, RenderBand band);

// The per-corner values of the dispatch, for tests and the shadow pass.
// The two coordinates are inline: PrepareCorners converts three or five of
// them for every vertex of every frame, and a call for each cost modes 0, 1
// and 2 about 2% of their frame time at 64,000 faces.

// The coordinate of a corner that cannot be drawn.
constexpr int16_t OutsideCoordinate = -32768;

// A screen coordinate to a signed 16-bit pixel: nearest, ties to even; a
// non-finite result or one outside -32768..32767 becomes -32768.
inline int16_t ScreenCoordinate(float value) {
    if (!std::isfinite(value)) {
        return OutsideCoordinate;
    }
    const float rounded = std::nearbyint(value);
    if (rounded < -32768.0f || rounded > 32767.0f) {
        return OutsideCoordinate;
    }
    return static_cast<int16_t>(rounded);
}
// A normal component mapped to component x 255 + 255, in double: exact
// wherever the nearest integer is in doubt (a float times 255 has at most 32
// significant bits).
inline double MappedComponent(float component) { return static_cast<double>(component) * 255.0 + 255.0; }
// A normal component to a map coordinate, component x 255 + 255 to the
// nearest (ties to even); -32768 when not finite or beyond 16 bits.
inline int16_t MapCoordinate(float component) {
    // Exact: a float times 255 plus 255 fits a double without rounding.
    const double mapped = MappedComponent(component);
    if (!std::isfinite(mapped)) {
        return OutsideCoordinate;
    }
    const double rounded = std::nearbyint(mapped);
    if (rounded < -32768.0 || rounded > 32767.0) {
        return OutsideCoordinate;
    }
    return static_cast<int16_t>(rounded);
}
// The LightTable entry at the map coordinates of n (x the column, y the
// row); a non-finite component counts as 0.
uint32_t LightColour(const Vec3& n);
// The colour of a face of modes 1 and 10 from its three view normals: the
// mean normal in extended precision to its LightTable entry, top byte 0xFF.
uint32_t FaceColour(const Vec3& n0, const Vec3& n1, const Vec3& n2);

// A per-vertex table of the frame made to hold count entries: kept while
// it is large enough and not four times too large, otherwise made again
// (std::malloc, released with std::free). False, with the table released,
// when the memory cannot be had.
template <typename T>
bool FitVertexTable(T*& table, uint32_t& capacity, uint32_t count) {
    if (count <= capacity && count >= capacity / 4 && table != nullptr) {
        return true;
    }
    std::free(table);
    capacity = 0;
    table = static_cast<T*>(std::malloc((count == 0 ? 1 : size_t{count}) * sizeof(T)));
    if (table == nullptr) {
        return false;
    }
    capacity = count;
    return true;
}

}  // namespace quorvane
