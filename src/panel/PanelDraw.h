// Drawing the control panel, the hit test, shortcuts and clicks.
#pragma once
#include <cstdint>

#include "panel/ButtonTable.h"

namespace quorvane {

// Redraws all of PanelBitmap from PanelButtons and presents it.
void DrawPanel();
// The string with PanelFont, 8 pixels per character, white ink only.
void DrawText(int x, int y, const char* text, uint32_t* target, int targetWidth);
// Rectangle outline with DrawLine in the current line context.
void DrawRect(int left, int top, int right, int bottom);
bool HitButton(int16_t x, int16_t y, const PanelButton& button);
// The first button with key as a shortcut advances and becomes pending.
void PressKey(uint16_t key);
void PanelMouseDown(int16_t x, int16_t y);
void PanelMouseUp(int16_t x, int16_t y);
// State + 1, wrapping to 0 at StateCount.
void AdvanceState(PanelButton& button);

}  // namespace quorvane
