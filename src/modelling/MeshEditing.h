// Dragging vertices, faces and edges with screen markers; the subdivision area.
#pragma once
#include <cstdint>

#include "render/DrawBand.h"

namespace quorvane {

struct ScreenPoint16 {
    uint16_t x, y;
};

struct AreaRecord {
    float AreaCorner1[2];  // (7, 7) at start
    float AreaCorner2[2];  // (W - 7, H - 7), set at start-up
};

// States of "edit mesh.".
enum EditMode : uint8_t { EditModeOff = 0, EditModeVertex, EditModeFace, EditModeEdge };

constexpr uint32_t MarkerColour = 0x00FFFF00;     // yellow
constexpr uint32_t AreaCorner1Handle = 0xFFFFFFFF;  // pick values of the area's handles
constexpr uint32_t AreaCorner2Handle = 0xFFFFFFFE;

// Where the two handles of the subdivision area were drawn last, so that their
// pick values can be taken away before the next drawing.
struct HandleTrace {
    bool Drawn;
    int X, Y;
};

// The mesh editing's state.
struct MeshEditRecord {
    uint32_t HeldVertex = 0;     // 1 + index; 0 = none
    uint32_t HeldFace[3] = {};   // none when the first two are 0
    uint32_t HeldEdge[2] = {};   // 1 + first index, second index; none when both 0
    ScreenPoint16 MeshDragStart = {};
    ScreenPoint16 MeshDragPoint = {};
    // AreaCorner2 depends on the screen size and is set at start-up.
    AreaRecord SubdivisionArea = {{7, 7}, {0, 0}};
    uint8_t MarkerDrag = 0;      // 1 drags AreaCorner2, 2 AreaCorner1
    HandleTrace LastHandles[2] = {};
};
extern MeshEditRecord MeshEdit;
// SubdivisionArea becomes (7, 7) .. (RenderWidth - 7, RenderHeight - 7):
// start-up's area for the present layout.
void FitSubdivisionArea();
// A press on the pick value handle (PickEdgeView) while "set t.area" is on:
// AreaCorner2Handle starts dragging AreaCorner2 (MarkerDrag 1),
// AreaCorner1Handle AreaCorner1 (MarkerDrag 2); any other value changes nothing.
void TakeAreaHandle(uint32_t handle);
// The left button went up: MarkerDrag becomes 0.
void EndAreaHandleDrag();
// While a marker is held: MeshDragPoint becomes point (render-area pixels).
void MoveHeldMarkers(ScreenPoint16 point);
// After EditRelease: nothing is held any more (HeldVertex, HeldFace,
// HeldEdge, MeshDragStart and MeshDragPoint all 0).
void ReleaseHeldMarkers();

// True while a vertex, face or edge is held.
bool MeshDragActive();
// Sets all RenderWidth x RenderHeight x 12 bytes of PickBuffer to 0.
void ClearPickBuffer();
// The markers of edit mode mode (an EditMode) at ScreenVertices: vertex i
// with i + 1 in the one-value view ("vert"), each face's centroid with its
// corners in the three-value view ("face"), each face edge's midpoint with
// p and q in the two-value view ("edge").
void DrawEditOverlay(uint8_t mode);
// The same for the band workers: ClearPickBufferPart(0) and (1) clear the
// two halves of PickBuffer's bytes, and DrawEditOverlayRows draws only the
// rows of rows of every marker (FrameBuffer and the pick view), so that the
// workers may draw two disjoint bands at once once the whole buffer is
// clear; together they leave what ClearPickBuffer and DrawEditOverlay leave.
void ClearPickBufferPart(int part);
void DrawEditOverlayRows(RenderBand rows, uint8_t mode);
// One band worker's whole share of the overlay, of workers in all (its equal
// share of the rows, in order): its part of the pick buffer cleared, then
// its rows drawn. The workers' shares may run at once (none touches what
// another clears or draws) and leave what ClearPickBuffer and
// DrawEditOverlay leave.
void DrawEditOverlayShare(int worker, int workers, uint8_t mode);
// The share of worker of the BandWorkerCount() band workers, a band job whose
// context is the edit mode (a uint8_t).
void DrawEditOverlayBand(const void* mode, int worker);
// A 6 x 6 yellow marker at the rounded point (nearest, ties to even) over
// columns x - 3 .. x + 2 and rows y - 3 .. y + 2, its value in the two-value
// PickBuffer view; drawn only when 4 < x < limitX and 4 < y < limitY (limits
// past RenderWidth - 4, RenderHeight - 4 are pulled in to those). The low
// half of pickValue goes into the first value, the high half into the second.
void DrawMarker(float x, float y, uint64_t pickValue, int limitX, int limitY);
// The green rectangle of SubdivisionArea into FrameBuffer and its two handle
// markers; first takes the handles' pick values away from where they were
// drawn the previous time.
void DrawSubdivisionArea();
// AreaCorner2 (MarkerDrag 1) or AreaCorner1 (MarkerDrag 2) becomes (x, y).
void MoveAreaCorner(uint16_t x, uint16_t y);
// A left press at render-area pixel (x, y): takes hold of the element of the
// edit mode whose marker covers the pixel, and starts the drag there.
void EditPress(int x, int y, uint8_t mode);
// A left release at render-area pixel (x, y) over a marker of edit mode
// mode: the held vertices' ScreenVertices, less the screen centre, turned back
// by the inverse of ViewMatrix, become their Vertices. The caller clears the
// drag state afterwards.
void EditRelease(int x, int y, uint8_t mode);

// Nothing held, no drag, no markers drawn, the subdivision area at its
// process-start corners (start-up's StartScreenLayout fits AreaCorner2 to
// the render area).
void ResetMeshEditing();

}  // namespace quorvane
