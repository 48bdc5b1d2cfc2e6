// Placeholder: replaced by panel drawing.
#include "panel/PanelDraw.h"
namespace quorvane {
void DrawPanel() {}
void DrawText(int, int, const char*, uint32_t*, int) {}
void DrawRect(int, int, int, int) {}
bool HitButton(int16_t, int16_t, const PanelButton&) { return false; }
void PressKey(uint16_t) {}
void PanelMouseDown(int16_t, int16_t) {}
void PanelMouseUp(int16_t, int16_t) {}
void AdvanceState(PanelButton& button) { button.State = static_cast<uint8_t>(button.State + 1 == button.StateCount ? 0 : button.State + 1); }
}  // namespace quorvane
