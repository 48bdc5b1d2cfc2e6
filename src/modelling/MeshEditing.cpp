#include "modelling/MeshEditing.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/BandWorkers.h"
#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "render/Lines.h"
#include "render/RenderFrame.h"
#include "maths/VecMath.h"

namespace quorvane {

MeshEditRecord MeshEdit;

namespace {


bool InsideRenderArea(int x, int y) {
    return x >= 0 && y >= 0 && x < Layout.RenderWidth && y < Layout.RenderHeight;
}

// The marker's centre pixel: the point rounded to nearest, ties to even. False
// when the marker would come near the border (it is drawn only for
// 4 < x < limitX and 4 < y < limitY) or the point is not finite. Limits past
// the render area are pulled in, so a block never leaves the buffers.
bool MarkerCentre(float x, float y, int limitX, int limitY, int& centreX, int& centreY) {
    if (limitX > Layout.RenderWidth - 4) limitX = Layout.RenderWidth - 4;
    if (limitY > Layout.RenderHeight - 4) limitY = Layout.RenderHeight - 4;
    const float roundedX = std::nearbyint(x);
    const float roundedY = std::nearbyint(y);
    // Written so that a non-number fails every comparison.
    if (!(roundedX > 4.0f && roundedY > 4.0f && roundedX < static_cast<float>(limitX) &&
          roundedY < static_cast<float>(limitY))) {
        return false;
    }
    centreX = static_cast<int>(roundedX);
    centreY = static_cast<int>(roundedY);
    return true;
}

// The rows of a marker's block (centreY - 3 .. centreY + 2) that lie in rows.
struct BlockRows {
    int First, Last;  // inclusive
};
inline BlockRows RowsOf(int centreY, RenderBand rows) {
    return {centreY - 3 > rows.bandTop ? centreY - 3 : rows.bandTop,
            centreY + 2 < rows.bandBottom - 1 ? centreY + 2 : rows.bandBottom - 1};
}

// Stores of 16, 8 and 4 bytes from a register.
inline void Store16(void* at, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(at), v); }
inline void Store8(void* at, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(at), v); }
inline void Store4(void* at, __m128i v) {
    const int32_t low = _mm_cvtsi128_si32(v);
    std::memcpy(at, &low, sizeof(low));
}

// The 6 x 6 yellow block over columns x - 3 .. x + 2 and rows y - 3 .. y + 2
// (those of them in rows), with its pick values (count values per pixel) in
// the matching view. Each row of the block is written from registers that
// hold the row's pattern.
template <int Count>
void PaintBlock(int centreX, int centreY, const uint32_t (&values)[Count], RenderBand rows) {
    const BlockRows block = RowsOf(centreY, rows);
    const __m128i colour = _mm_set1_epi32(static_cast<int32_t>(MarkerColour));
    const auto v = [&](int k) { return static_cast<int32_t>(values[k % Count]); };
    // Six pixels of Count values: 6, 12 or 18 words, from registers that
    // repeat the values in turn.
    const __m128i pattern[3] = {_mm_setr_epi32(v(0), v(1), v(2), v(3)), _mm_setr_epi32(v(4), v(5), v(6), v(7)),
                                _mm_setr_epi32(v(8), v(9), v(10), v(11))};
    for (int y = block.First; y <= block.Last; ++y) {
        uint32_t* pixels = Layout.FrameBuffer + static_cast<uint32_t>(y) * Layout.RenderWidth + (centreX - 3);
        Store16(pixels, colour);
        Store8(pixels + 4, colour);
        if constexpr (Count == 1) {  // 24 bytes
            uint32_t* pick = PickVertexView(centreX - 3, y);
            Store16(pick, pattern[0]);
            Store8(pick + 4, pattern[0]);
        } else if constexpr (Count == 2) {  // 48 bytes
            uint32_t* pick = PickEdgeView(centreX - 3, y);
            Store16(pick, pattern[0]);
            Store16(pick + 4, pattern[0]);
            Store16(pick + 8, pattern[0]);
        } else {  // 72 bytes: the pattern comes round after 12 words
            uint32_t* pick = PickFaceView(centreX - 3, y);
            Store16(pick, pattern[0]);
            Store16(pick + 4, pattern[1]);
            Store16(pick + 8, pattern[2]);
            Store16(pick + 12, pattern[0]);
            Store8(pick + 16, pattern[1]);
        }
    }
}

// True when the block of a marker at y could have a row in rows (a
// non-number has none): the markers of the other band are passed over early.
inline bool NearRows(float y, RenderBand rows) {
    const float centre = std::nearbyint(y);
    return centre - 3.0f < static_cast<float>(rows.bandBottom) && centre + 2.0f >= static_cast<float>(rows.bandTop);
}

// DrawMarker in the rows of rows.
void DrawMarkerRows(float x, float y, uint64_t pickValue, int limitX, int limitY, RenderBand rows) {
    int centreX, centreY;
    if (!NearRows(y, rows) || !MarkerCentre(x, y, limitX, limitY, centreX, centreY)) return;
    const uint32_t values[2] = {static_cast<uint32_t>(pickValue), static_cast<uint32_t>(pickValue >> 32)};
    PaintBlock(centreX, centreY, values, rows);
}

// The marker test of the overlay for the rows of a band, on points held as
// (x, y) pairs in the lanes of a register (two points per register): a pair
// passes when its rounded point (nearest, ties to even, as MarkerCentre)
// lies strictly inside 4 .. RenderWidth - 4 and 4 .. RenderHeight - 4 and its
// block's rows (centre - 3 .. centre + 2) meet the band's. The rounded values
// of a passing pair are whole numbers well inside 32 bits, so the comparisons
// with whole bounds are exact; a non-number fails them all.
struct MarkerBand {
    __m128 Low, High;  // 4, and RenderWidth - 4 or RenderHeight - 4
    __m128 First;      // y lanes: bandTop - 2 (x lanes: no bound)
    __m128 End;        // y lanes: bandBottom + 3

    explicit MarkerBand(RenderBand rows) {
        const float limitX = static_cast<float>(Layout.RenderWidth - 4);
        const float limitY = static_cast<float>(Layout.RenderHeight - 4);
        const float below = -std::numeric_limits<float>::infinity();
        const float above = std::numeric_limits<float>::infinity();
        const float first = static_cast<float>(rows.bandTop - 2);
        const float end = static_cast<float>(rows.bandBottom + 3);
        Low = _mm_set1_ps(4.0f);
        High = _mm_setr_ps(limitX, limitY, limitX, limitY);
        First = _mm_setr_ps(below, first, below, first);
        End = _mm_setr_ps(above, end, above, end);
    }
    // Bit 0 for the pair in lanes 0, 1, bit 1 for the pair in lanes 2, 3;
    // rounded gets the rounded lanes.
    int Passing(__m128 points, __m128& rounded) const {
        rounded = _mm_round_ps(points, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(rounded, Low), _mm_cmplt_ps(rounded, High)),
                                         _mm_and_ps(_mm_cmpge_ps(rounded, First), _mm_cmplt_ps(rounded, End)));
        const int lanes = _mm_movemask_ps(inside);
        return ((lanes & 3) == 3 ? 1 : 0) | ((lanes & 12) == 12 ? 2 : 0);
    }
};

// The (x, y) of a screen vertex in lanes 0 and 1.
inline __m128 ScreenPoint(const Vec3& v) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v)));
}

// The block of the pair in lanes 0, 1 (Lane 0) or 2, 3 (Lane 2) of rounded
// points that passed MarkerBand.
template <int Lane, int Count>
inline void PaintPassed(__m128 rounded, const uint32_t (&values)[Count], RenderBand rows) {
    const __m128i centre = _mm_cvttps_epi32(rounded);
    PaintBlock(_mm_extract_epi32(centre, Lane), _mm_extract_epi32(centre, Lane + 1), values, rows);
}

// Takes a handle's value away from the block where it was drawn last, leaving
// whatever another overlay has drawn there since.
void EraseHandle(HandleTrace& trace, uint32_t value) {
    if (!trace.Drawn) return;
    trace.Drawn = false;
    int centreX, centreY;
    // The render area may have been re-created since; only a block that still
    // fits is touched.
    if (!MarkerCentre(static_cast<float>(trace.X), static_cast<float>(trace.Y), Layout.RenderWidth - 4,
                      Layout.RenderHeight - 4, centreX, centreY)) {
        return;
    }
    for (int y = centreY - 3; y <= centreY + 2; ++y) {
        uint32_t* pick = PickEdgeView(centreX - 3, y);
        for (int i = 0; i < 6; ++i) {
            if (pick[2 * i] == value && pick[2 * i + 1] == 0) pick[2 * i] = 0;
        }
    }
}

// Nearest pixel, ties to even, kept inside [low, high]; a non-number gives low.
int RoundInto(float value, int low, int high) {
    const float rounded = std::nearbyint(value);
    if (!(rounded >= static_cast<float>(low))) return low;
    if (rounded > static_cast<float>(high)) return high;
    return static_cast<int>(rounded);
}

// Screen position minus the centre translation, turned back into model space.
void StoreVertex(uint32_t vertex, const Mat3& inverse) {
    if (vertex >= SceneMesh.VertexCount) return;
    const Vec3& screen = SceneMesh.ScreenVertices[vertex];
    // Padded pairs: vector code may read and write a Vec3 as four floats.
    Vec3 offset[2] = {{screen.x - static_cast<float>(Layout.ScreenCentre[0]),
                       screen.y - static_cast<float>(Layout.ScreenCentre[1]), screen.z - 0.0f},
                      {}};
    Vec3 model[2] = {};
    TransformVectors(offset, model, 1, inverse);
    SceneMesh.Vertices[vertex] = model[0];
}

}  // namespace

bool MeshDragActive() {
    return MeshEdit.HeldVertex != 0 || MeshEdit.HeldEdge[0] != 0 || MeshEdit.HeldEdge[1] != 0 || MeshEdit.HeldFace[0] != 0 || MeshEdit.HeldFace[1] != 0;
}

void MoveHeldMarkers(ScreenPoint16 point) { MeshEdit.MeshDragPoint = point; }

void ReleaseHeldMarkers() {
    MeshEdit.HeldVertex = 0;
    MeshEdit.HeldFace[0] = MeshEdit.HeldFace[1] = MeshEdit.HeldFace[2] = 0;
    MeshEdit.HeldEdge[0] = MeshEdit.HeldEdge[1] = 0;
    MeshEdit.MeshDragStart = ScreenPoint16{0, 0};
    MeshEdit.MeshDragPoint = ScreenPoint16{0, 0};
}

void ClearPickBuffer() {
    if (Layout.PickBuffer == nullptr) return;
    std::memset(Layout.PickBuffer, 0, static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight * PickBytesPerPixel);
}

void ClearPickBufferPart(int part) {
    if (Layout.PickBuffer == nullptr) return;
    const size_t size = static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight * PickBytesPerPixel;
    const size_t half = size / 2;
    part == 0 ? std::memset(Layout.PickBuffer, 0, half) : std::memset(Layout.PickBuffer + half, 0, size - half);
}

void DrawMarker(float x, float y, uint64_t pickValue, int limitX, int limitY) {
    DrawMarkerRows(x, y, pickValue, limitX, limitY, RenderBand{0, Layout.RenderHeight});
}

void DrawEditOverlay(uint8_t mode) { DrawEditOverlayRows(RenderBand{0, Layout.RenderHeight}, mode); }

void DrawEditOverlayRows(RenderBand rows, uint8_t mode) {
    const Vec3* screen = SceneMesh.ScreenVertices;
    const uint32_t vertexCount = SceneMesh.VertexCount;
    const MarkerBand band(rows);
    __m128 rounded;
    switch (mode) {
    case EditModeVertex:
        // Vertex i carries i + 1, so that vertex 0 can be taken hold of too.
        for (uint32_t i = 0; i < vertexCount; ++i) {
            if (band.Passing(ScreenPoint(screen[i]), rounded) & 1) {
                const uint32_t values[1] = {i + 1};
                PaintPassed<0>(rounded, values, rows);
            }
        }
        break;
    case EditModeFace:
        for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
            const Face face = SceneMesh.Faces[f];
            const uint32_t a = face.Corner[0], b = face.Corner[1], c = face.Corner[2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
            // ((a + b) + c) / 3 for x and y at once.
            const __m128 sum = _mm_add_ps(_mm_add_ps(ScreenPoint(screen[a]), ScreenPoint(screen[b])), ScreenPoint(screen[c]));
            if (band.Passing(_mm_div_ps(sum, _mm_set1_ps(3.0f)), rounded) & 1) {
                const uint32_t values[3] = {face.Corner[0], face.Corner[1], face.Corner[2]};
                PaintPassed<0>(rounded, values, rows);
            }
        }
        break;
    case EditModeEdge: {
        // A marker whose rounded centre comes again among the markers after
        // it (the rest of its face's, or the next drawable face's) is passed
        // over: the later one covers exactly its block, in this band, with
        // its own colour and values, so the result is the same. An edge two
        // neighbouring faces share has one centre, and meshes list such
        // faces one after the other, as strips and rings.
        struct EdgeMarkers {
            __m128 first, second;  // rounded midpoints of a-b, b-c | c-a
            int passing;           // bit k for marker k
            uint32_t corner[3];
        };
        const auto markersOf = [&](uint32_t f, EdgeMarkers& m) {
            const Face face = SceneMesh.Faces[f];
            const uint32_t a = face.Corner[0], b = face.Corner[1], c = face.Corner[2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount) return false;
            // The midpoints of edges a-b and b-c in one register, of c-a in
            // another; drawn in that order, each with p and q.
            const __m128 pa = ScreenPoint(screen[a]), pb = ScreenPoint(screen[b]), pc = ScreenPoint(screen[c]);
            const __m128 half = _mm_set1_ps(2.0f);
            m.passing = band.Passing(_mm_div_ps(_mm_add_ps(_mm_movelh_ps(pa, pb), _mm_movelh_ps(pb, pc)), half), m.first) |
                        (band.Passing(_mm_div_ps(_mm_add_ps(pc, pa), half), m.second) & 1) << 2;
            m.corner[0] = a;
            m.corner[1] = b;
            m.corner[2] = c;
            return true;
        };
        // Bit k set when marker k of m has the rounded centre in lanes 0, 1 of centre.
        const auto sameCentres = [](__m128 centre, const EdgeMarkers& m) {
            const __m128 pair = _mm_movelh_ps(centre, centre);
            const int first = _mm_movemask_ps(_mm_cmpeq_ps(pair, m.first));
            const int second = _mm_movemask_ps(_mm_cmpeq_ps(pair, m.second));
            return (((first & 3) == 3 ? 1 : 0) | ((first & 12) == 12 ? 2 : 0) | ((second & 3) == 3 ? 4 : 0)) &
                   m.passing;
        };
        const uint32_t faceCount = SceneMesh.FaceCount;
        EdgeMarkers current, next;
        uint32_t f = 0;
        while (f < faceCount && !markersOf(f, current)) ++f;
        while (f < faceCount) {
            uint32_t g = f + 1;
            while (g < faceCount && !markersOf(g, next)) ++g;
            const bool hasNext = g < faceCount;
            if (current.passing != 0) {
                const __m128 centre1 = _mm_movehl_ps(current.first, current.first);
                const auto later = [&](__m128 centre, int laterInFace) {
                    return (sameCentres(centre, current) & laterInFace) != 0 ||
                           (hasNext && sameCentres(centre, next) != 0);
                };
                const uint32_t* k = current.corner;
                if ((current.passing & 1) && !later(current.first, 6)) {
                    const uint32_t values[2] = {k[0], k[1]};
                    PaintPassed<0>(current.first, values, rows);
                }
                if ((current.passing & 2) && !later(centre1, 4)) {
                    const uint32_t values[2] = {k[1], k[2]};
                    PaintPassed<0>(centre1, values, rows);
                }
                if ((current.passing & 4) && !later(current.second, 0)) {
                    const uint32_t values[2] = {k[2], k[0]};
                    PaintPassed<0>(current.second, values, rows);
                }
            }
            current = next;
            f = g;
        }
        break;
    }
    default:
        break;
    }
}

void DrawEditOverlayBand(const void* mode, int worker) {
    DrawEditOverlayShare(worker, BandWorkerCount(), *static_cast<const uint8_t*>(mode));
}

void DrawEditOverlayShare(int worker, int workers, uint8_t mode) {
    // The bytes of the current mode's view in the worker's share of the rows,
    // and its share of the bytes past that view (no marker of this mode
    // writes them, but other readers look there): together the workers clear
    // the whole buffer, and each draws only into bytes it has cleared itself.
    const int32_t height = Layout.RenderHeight;
    const WorkerShare share = ShareOf(static_cast<unsigned>(height), worker, workers);
    const RenderBand rows{static_cast<int32_t>(share.first), static_cast<int32_t>(share.end)};
    if (Layout.PickBuffer != nullptr) {
        const size_t viewBytes = (mode == EditModeVertex ? 1 : mode == EditModeEdge ? 2 : 3) * sizeof(uint32_t);
        const size_t row = static_cast<size_t>(Layout.RenderWidth);
        const size_t viewEnd = viewBytes * row * height;
        const size_t total = PickBytesPerPixel * row * height;
        const size_t from = viewBytes * row * rows.bandTop;
        const size_t to = viewBytes * row * rows.bandBottom;
        std::memset(Layout.PickBuffer + from, 0, to - from);
        const auto tailAt = [&](int k) {
            return viewEnd + static_cast<size_t>(static_cast<uint64_t>(total - viewEnd) * static_cast<unsigned>(k) /
                                                 static_cast<unsigned>(workers));
        };
        std::memset(Layout.PickBuffer + tailAt(worker), 0, tailAt(worker + 1) - tailAt(worker));
    }
    DrawEditOverlayRows(rows, mode);
}

void DrawSubdivisionArea() {
    const float* corner1 = MeshEdit.SubdivisionArea.AreaCorner1;
    const float* corner2 = MeshEdit.SubdivisionArea.AreaCorner2;
    // The corners come from clamped mouse points; keeping them inside the
    // area only guards the unclipped line drawing.
    const int right = RoundInto(corner1[0], 0, Layout.RenderWidth - 1);
    const int bottom = RoundInto(corner1[1], 0, Layout.RenderHeight - 1);
    const int left = RoundInto(corner2[0], 0, Layout.RenderWidth - 1);
    const int top = RoundInto(corner2[1], 0, Layout.RenderHeight - 1);
    // A render area without rows or columns (the smallest screens) has no
    // pixel to clamp to.
    if (Layout.RenderWidth > 0 && Layout.RenderHeight > 0) {
        DrawRect(LineTarget{Layout.FrameBuffer, static_cast<uint32_t>(Layout.RenderWidth)}, left, top, right, bottom);
    }

    // A handle's value must not stay behind where the handle no longer is:
    // a press there would take hold of the corner again.
    EraseHandle(MeshEdit.LastHandles[0], AreaCorner1Handle);
    EraseHandle(MeshEdit.LastHandles[1], AreaCorner2Handle);
    const int limitX = Layout.RenderWidth - 4, limitY = Layout.RenderHeight - 4;
    for (int k = 0; k < 2; ++k) {
        const float* corner = k == 0 ? corner1 : corner2;
        HandleTrace& trace = MeshEdit.LastHandles[k];
        trace.Drawn = MarkerCentre(corner[0], corner[1], limitX, limitY, trace.X, trace.Y);
        DrawMarker(corner[0], corner[1], k == 0 ? AreaCorner1Handle : AreaCorner2Handle, limitX, limitY);
    }
}

void FitSubdivisionArea() {
    MeshEdit.SubdivisionArea.AreaCorner1[0] = 7;
    MeshEdit.SubdivisionArea.AreaCorner1[1] = 7;
    MeshEdit.SubdivisionArea.AreaCorner2[0] = static_cast<float>(Layout.RenderWidth - 7);
    MeshEdit.SubdivisionArea.AreaCorner2[1] = static_cast<float>(Layout.RenderHeight - 7);
}

void TakeAreaHandle(uint32_t handle) {
    if (handle == AreaCorner2Handle) {
        MeshEdit.MarkerDrag = 1;
    } else if (handle == AreaCorner1Handle) {
        MeshEdit.MarkerDrag = 2;
    }
}

void EndAreaHandleDrag() { MeshEdit.MarkerDrag = 0; }

void MoveAreaCorner(uint16_t x, uint16_t y) {
    float* corner = nullptr;
    if (MeshEdit.MarkerDrag == 1) corner = MeshEdit.SubdivisionArea.AreaCorner2;
    if (MeshEdit.MarkerDrag == 2) corner = MeshEdit.SubdivisionArea.AreaCorner1;
    if (corner == nullptr) return;
    corner[0] = static_cast<float>(x);
    corner[1] = static_cast<float>(y);
}

void EditPress(int x, int y, uint8_t mode) {
    if (!InsideRenderArea(x, y)) return;
    const ScreenPoint16 point = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    bool taken = false;
    switch (mode) {
    case EditModeVertex: {
        // The view already holds 1 + the index.
        const uint32_t value = *PickVertexView(x, y);
        if (value != 0) {
            MeshEdit.HeldVertex = value;
            taken = true;
        }
        break;
    }
    case EditModeFace: {
        const uint32_t* value = PickFaceView(x, y);
        if (value[0] != 0 || value[1] != 0 || value[2] != 0) {
            MeshEdit.HeldFace[0] = value[0];
            MeshEdit.HeldFace[1] = value[1];
            MeshEdit.HeldFace[2] = value[2];
            taken = true;
        }
        break;
    }
    case EditModeEdge: {
        const uint32_t* value = PickEdgeView(x, y);
        if (value[0] != 0 || value[1] != 0) {
            MeshEdit.HeldEdge[0] = value[0] + 1;
            MeshEdit.HeldEdge[1] = value[1];
            taken = true;
        }
        break;
    }
    default:
        break;
    }
    if (taken) MeshEdit.MeshDragStart = MeshEdit.MeshDragPoint = point;
}

void EditRelease(int x, int y, uint8_t mode) {
    if (!InsideRenderArea(x, y) || SceneMesh.Vertices == nullptr || SceneMesh.ScreenVertices == nullptr) return;
    uint32_t held[3];
    int heldCount = 0;
    // Only the element of the current mode is stored, and only when one of
    // that kind is held (the mode can change during a drag).
    switch (mode) {
    case EditModeVertex:
        if (*PickVertexView(x, y) == 0) return;
        if (MeshEdit.HeldVertex != 0) held[heldCount++] = MeshEdit.HeldVertex - 1u;
        break;
    case EditModeFace: {
        const uint32_t* value = PickFaceView(x, y);
        if (value[0] == 0 && value[1] == 0 && value[2] == 0) return;
        if (MeshEdit.HeldFace[0] != 0 || MeshEdit.HeldFace[1] != 0) {
            for (int i = 0; i < 3; ++i) held[heldCount++] = MeshEdit.HeldFace[i];
        }
        break;
    }
    case EditModeEdge: {
        const uint32_t* value = PickEdgeView(x, y);
        if (value[0] == 0 && value[1] == 0) return;
        if (MeshEdit.HeldEdge[0] != 0) {
            held[heldCount++] = MeshEdit.HeldEdge[0] - 1u;
            held[heldCount++] = MeshEdit.HeldEdge[1];
        }
        break;
    }
    default:
        return;
    }
    if (heldCount == 0) return;
    const Mat3 inverse = MatInverse3(RenderState.ViewMatrix);
    for (int i = 0; i < heldCount; ++i) StoreVertex(held[i], inverse);
}

void ResetMeshEditing() { MeshEdit = MeshEditRecord{}; }

}  // namespace quorvane
