// Dragging vertices, faces and edges with screen markers; the subdivision area.
#pragma once
#include <cstdint>

namespace quorvane {

struct ScreenPoint16 {
    uint16_t x, y;
};

struct AreaRecord {
    float AreaCorner1[2];  // (7, 7) at start
    float AreaCorner2[2];  // (W - 7, H - 7), set at start-up
};

extern uint16_t HeldVertex;     // 1 + index; 0 = none
extern uint16_t HeldFace[3];    // none when the first two are 0
extern uint16_t HeldEdge[2];    // 1 + first index, second index; none when both 0
extern ScreenPoint16 MeshDragStart;
extern ScreenPoint16 MeshDragPoint;
extern AreaRecord SubdivisionArea;
extern uint8_t MarkerDrag;      // 1 drags AreaCorner2, 2 AreaCorner1

// True while a vertex, face or edge is held.
bool MeshDragActive();
void ClearPickBuffer();
void DrawEditOverlay();
// A 6 x 6 yellow marker at the rounded point, its value in the two-value
// PickBuffer view; drawn only inside 4 < x < limitX, 4 < y < limitY.
void DrawMarker(float x, float y, uint32_t pickValue, int limitX, int limitY);
void DrawSubdivisionArea();
void MoveAreaCorner(uint16_t x, uint16_t y);
void EditPress(int x, int y);
void EditRelease(int x, int y);

}  // namespace quorvane
