// Placeholder: replaced by the full window procedure.
#include "panel/WindowProc.h"
namespace quorvane {
uint8_t RightDragActive = 0;
uint32_t RightDragLast = 0;
void WindowProc(const PlatformMessage& message) {
    if ((message.Kind == MessageKind::KeyDown && message.Key == 0x1B) || message.Kind == MessageKind::Destroy) {
        PlatformPostQuit(0);
    }
    RunPendingAction();
}
void RunPendingAction() {}
}  // namespace quorvane
