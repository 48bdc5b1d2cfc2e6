// The window procedure: routes every message, keeps the mouse drags it owns,
// and runs the action of the button just activated.
#pragma once
#include <cstdint>

#include "app/Actions.h"
#include "platform/Platform.h"

namespace quorvane {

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

// A left drag that turns the object: from a press on the render area to
// the release (none while "cust", an edit mode, a subdivision handle or the
// profile gestures take the drag). AngleY follows the vertical and AngleX the
// horizontal offset from the press, 4 pixels a step, added to the angles
// the press found.
struct OrbitDragRecord {
    uint8_t Active = 0;
    int16_t StartX = 0, StartY = 0;  // client pixels of the press
    int32_t AngleY = 0, AngleX = 0;  // the angles then
};

// A middle drag that moves the object (ViewPan): from a middle press on
// the render area to the middle release, wherever the mouse goes.
struct PanDragRecord {
    uint8_t Active = 0;
    int16_t LastX = 0, LastY = 0;  // client pixels of the previous position
};

// The window procedure's drags.
struct DragsRecord {
    uint8_t RightDragActive = 0;  // 1 between a right press and its release
    uint32_t RightDragLast = 0;   // x low, y high: the previous right-drag position
    OrbitDragRecord OrbitDrag;
    PanDragRecord PanDrag;
};
extern DragsRecord Drags;
inline bool OrbitDragActive() { return Drags.OrbitDrag.Active != 0; }

// Handles one message, then RunPendingAction. Before start-up has finished
// only Esc and close are acted on (they post the quit message).
void WindowProc(const PlatformMessage& message);

// No drag of any button, as at process start.
void ResetDrags();

}  // namespace quorvane
