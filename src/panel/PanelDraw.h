// Drawing the control panel, the hit test, shortcuts and clicks.
#pragma once
#include <cstdint>

#include "panel/ButtonTable.h"
#include "render/Lines.h"

namespace quorvane {

// Panel colours: black background, green outlines and pressed marks, white text.
constexpr uint32_t PanelOutlineColour = 0x0000FF00;
constexpr uint32_t PanelTextColour = 0x00FFFFFF;

// Redraws all of PanelBitmap from PanelButtons (outline, the 10-character
// label at (left + 3, top), the state text at (left + 93, top)) and presents
// it at (ScreenWidth - 400, 0).
void DrawPanel();
// The string with PanelFont, 8 pixels per character, white ink only; the
// background is left as it is. No clipping: the caller keeps every glyph
// (8 x 16 per character) inside the target.
void DrawText(int x, int y, const char* text, uint32_t* target, int targetWidth);
// True when the panel point lies in the button's rectangle, both ends
// inclusive, compared as signed 16-bit numbers.
bool HitButton(int16_t x, int16_t y, const PanelButton& button);
// The first button with key as a shortcut advances, becomes pending and the
// panel is redrawn. A key no button has changes nothing. Key 0 means "no
// shortcut" in the table and never matches.
void PressKey(uint16_t key);
// A left press at a panel point: the button under it gets the pressed mark
// (a second outline 2 pixels inside) and waits for its release.
void PanelMouseDown(int16_t x, int16_t y);
// A left release at a panel point: the button under it is activated when the
// press began on it. Every pressed mark is cleared and the panel redrawn.
void PanelMouseUp(int16_t x, int16_t y);
// A left release outside the panel: every pressed mark is cleared (nothing
// is activated) and the panel redrawn.
void PanelMouseUpOutside();

}  // namespace quorvane
