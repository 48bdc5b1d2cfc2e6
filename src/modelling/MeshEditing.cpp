// Placeholder: replaced by mesh editing.
#include "modelling/MeshEditing.h"
namespace quorvane {
uint16_t HeldVertex = 0;
uint16_t HeldFace[3] = {};
uint16_t HeldEdge[2] = {};
ScreenPoint16 MeshDragStart = {};
ScreenPoint16 MeshDragPoint = {};
AreaRecord SubdivisionArea = {{7, 7}, {0, 0}};
uint8_t MarkerDrag = 0;
bool MeshDragActive() { return HeldVertex != 0 || HeldEdge[0] != 0 || HeldEdge[1] != 0 || HeldFace[0] != 0 || HeldFace[1] != 0; }
void ClearPickBuffer() {}
void DrawEditOverlay() {}
void DrawMarker(float, float, uint32_t, int, int) {}
void DrawSubdivisionArea() {}
void MoveAreaCorner(uint16_t, uint16_t) {}
void EditPress(int, int) {}
void EditRelease(int, int) {}
}  // namespace quorvane
