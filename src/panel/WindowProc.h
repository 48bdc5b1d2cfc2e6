// The window procedure: routes every message, keeps the mouse drags it owns,
// and runs the action of the button just activated.
#pragma once
#include <cstdint>

#include "shell/Platform.h"

namespace quorvane {

extern uint8_t RightDragActive;
extern uint32_t RightDragLast;  // x low, y high

// Handles one message, then RunPendingAction.
void WindowProc(const PlatformMessage& message);
// Carries out PendingAction and resets it to 0.
void RunPendingAction();

}  // namespace quorvane
