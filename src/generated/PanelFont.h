// The panel's 8 x 16 bitmap font: a complete 1-bit bitmap file of 128 x 256
// pixels holding 256 glyphs in a 16 x 16 grid.
#pragma once
#include <cstdint>

namespace quorvane {

constexpr int PanelFontSize = 4158;
constexpr int PanelFontPixelOffset = 62;

extern const uint8_t PanelFont[PanelFontSize];

// Scan line k (0 = top) of the glyph of ch: bit 0 is the leftmost pixel,
// a 0 bit is ink.
inline uint8_t PanelGlyphLine(uint8_t ch, int k) {
    return PanelFont[PanelFontPixelOffset + (ch / 16) * 256 + k * 16 + (15 - (ch % 16))];
}

}  // namespace quorvane
