#include "panel/PanelDraw.h"

#include <algorithm>
#include <cstddef>

#include "mesh/Buffers.h"
#include "generated/PanelFont.h"
#include "render/Lines.h"
#include "platform/Platform.h"

namespace quorvane {

namespace {

constexpr uint16_t TableEnd = 0xFFFF;

// The button outlines on PanelBitmap.
LineTarget PanelLines() { return LineTarget{Maps.PanelBitmap, static_cast<uint32_t>(PanelWidth), PanelOutlineColour}; }

void PresentPanel() { PlatformPresent(Maps.PanelBitmap, PanelWidth, PanelHeight, Layout.ScreenWidth - PanelWidth, 0); }

// The table index of the first button under the panel point, or -1.
int ButtonAt(int16_t x, int16_t y) {
    for (int index = 0; Buttons.PanelButtons[index].Pressed != TableEnd; ++index) {
        if (HitButton(x, y, Buttons.PanelButtons[index])) {
            return index;
        }
    }
    return -1;
}

}  // namespace

void DrawPanel() {
    std::fill_n(Maps.PanelBitmap, PanelWidth * PanelHeight, 0u);
    const LineTarget lines = PanelLines();
    for (const PanelButton* button = Buttons.PanelButtons; button->Pressed != TableEnd; ++button) {
        DrawRect(lines, button->Left, button->Top, button->Right, button->Bottom);
        // All ten label characters are drawn, trailing spaces included; the
        // glyph's top line falls on the outline's top edge.
        DrawText(button->Left + 3, button->Top, button->Label, Maps.PanelBitmap, PanelWidth);
        if (button->Options != nullptr) {
            DrawText(button->Left + 93, button->Top, button->Options[button->State], Maps.PanelBitmap, PanelWidth);
        }
    }
    PresentPanel();
}

void DrawText(int x, int y, const char* text, uint32_t* target, int targetWidth) {
    for (; *text != 0; ++text, x += 8) {
        const uint8_t ch = static_cast<uint8_t>(*text);
        for (int k = 0; k < 16; ++k) {
            const uint8_t line = PanelGlyphLine(ch, k);
            uint32_t* row = target + static_cast<ptrdiff_t>(y + k) * targetWidth + x;
            for (int j = 0; j < 8; ++j) {
                if (((line >> j) & 1) == 0) {  // a 0 bit is ink; bit 0 is the leftmost pixel
                    row[j] = PanelTextColour;
                }
            }
        }
    }
}

bool HitButton(int16_t x, int16_t y, const PanelButton& button) {
    return static_cast<int16_t>(button.Left) <= x && x <= static_cast<int16_t>(button.Right) &&
           static_cast<int16_t>(button.Top) <= y && y <= static_cast<int16_t>(button.Bottom);
}

void PressKey(uint16_t key) {
    if (key == 0) {
        return;
    }
    for (int index = 0; Buttons.PanelButtons[index].Pressed != TableEnd; ++index) {
        const PanelButton& button = Buttons.PanelButtons[index];
        if (button.Key1 == key || button.Key2 == key) {
            ActivateButton(index);
            DrawPanel();
            return;
        }
    }
}

void PanelMouseDown(int16_t x, int16_t y) {
    const int index = ButtonAt(x, y);
    if (index < 0) {
        return;
    }
    const PanelButton& button = Buttons.PanelButtons[index];
    DrawRect(PanelLines(), button.Left + 2, button.Top + 2, button.Right - 2, button.Bottom - 2);
    MarkButtonPressed(index);
    PresentPanel();
}

void PanelMouseUp(int16_t x, int16_t y) {
    const int index = ButtonAt(x, y);
    if (index >= 0 && Buttons.PanelButtons[index].Pressed == 1) {
        ActivateButton(index);
    }
    // A press that ends anywhere ends for every button, so a later release
    // over a button never activates it without a new press.
    ClearButtonPresses();
    DrawPanel();
}

void PanelMouseUpOutside() {
    ClearButtonPresses();
    DrawPanel();
}

}  // namespace quorvane
