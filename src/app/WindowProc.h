// The window procedure: routes every message, keeps the mouse drags it owns,
// and runs the action of the button just activated.
#pragma once
#include <cstdint>

#include "app/Actions.h"
#include "platform/Platform.h"

namespace quorvane {

extern uint8_t RightDragActive;  // 1 between a right press and its release
extern uint32_t RightDragLast;   // x low, y high: the previous right-drag position

// Mouse positions packed into 32 bits: x in the low, y in the high 16 bits.
inline uint32_t PackMousePoint(int16_t x, int16_t y) {
    return static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

// One step of the right-button drag to the point (x, y): the texture offset
// (dx, dy) = RightDragLast - point, each 16-bit half as a signed number, and
// RightDragLast = point.
struct TextureScrollStep {
    int16_t dx, dy;
};
TextureScrollStep RightDragStep(int16_t x, int16_t y);

// Handles one message, then RunPendingAction. Before start-up has finished
// only Esc and close are acted on (they post the quit message).
void WindowProc(const PlatformMessage& message);

}  // namespace quorvane
