// The 23 buttons of the control panel. Their states are the settings that
// the rest of the program reads (the draw mode, the rotation axis, ...).
#pragma once
#include <cstdint>

namespace quorvane {

// One entry of an option list: 4 characters padded with spaces, and a zero.
using OptionText = char[5];

struct PanelButton {
    uint16_t Pressed;   // 1 while a press waits for its release; 0xFFFF ends the table
    uint16_t Left, Top, Right, Bottom;  // panel pixels, both ends inclusive
    char Label[11];     // 10 characters padded with spaces, and a zero
    uint8_t StateCount;
    uint8_t State;
    const OptionText* Options;  // texts of the states, or nullptr
    uint16_t ActionId;  // 1..23
    uint16_t Key1, Key2;  // virtual-key codes; 0 = no key
};

// Table positions, in table order.
enum ButtonIndex : int {
    ButtonRotary = 0,
    ButtonMotionBlur,
    ButtonZoomIn,
    ButtonZoomOut,
    ButtonTexMapping,
    ButtonRandomLight,
    ButtonDrawMode,
    ButtonBumps,
    ButtonTexture,
    ButtonSaveObject,
    ButtonRunStop,
    ButtonCurrentSegment,
    ButtonDisplace,
    ButtonTriangulate,
    ButtonCurrentObject,
    ButtonRandomShadow,
    ButtonEditMesh,
    ButtonSetArea,
    ButtonSetColour,
    ButtonDisplaceFactor,
    ButtonBezier,
    ButtonApproxTolerance,
    ButtonDerives,
    ButtonCount
};

// The panel's state.
struct ButtonsRecord {
    // The 23 buttons followed by the end record (Pressed = 0xFFFF).
    PanelButton PanelButtons[ButtonCount + 1] = {};
    // ActionId of the button last activated; 0 = none. Run and reset by RunPendingAction.
    uint16_t PendingAction = 0;
};
extern ButtonsRecord Buttons;
// PendingAction becomes actionId: the action RunPendingAction runs next.
void SetPendingAction(uint16_t actionId);
// PendingAction, which becomes 0.
uint16_t TakePendingAction();
// State + 1, wrapping to 0 at StateCount (8-bit arithmetic).
void AdvanceState(PanelButton& button);
// Button index (a ButtonIndex) is activated: its state advances and its
// ActionId becomes PendingAction.
void ActivateButton(int index);
// A press on button index waits for its release (Pressed 1).
void MarkButtonPressed(int index);
// Every button's Pressed back to 0.
void ClearButtonPresses();

// Puts every button back to its start state (used by tests and start-up).
void ResetPanelButtons();

inline uint8_t ButtonState(ButtonIndex button) { return Buttons.PanelButtons[button].State; }

// The draw mode, 0..14: the state of "dr. model".
inline uint8_t DrawMode() { return Buttons.PanelButtons[ButtonDrawMode].State; }

// Windows virtual-key codes used by the table and the window procedure.
constexpr uint16_t KeyTab = 0x09;
constexpr uint16_t KeyEscape = 0x1B;
constexpr uint16_t KeySpace = 0x20;
constexpr uint16_t KeyHome = 0x24;
constexpr uint16_t KeyUp = 0x26;
constexpr uint16_t KeyPadAdd = 0x6B;
constexpr uint16_t KeyPadSubtract = 0x6D;
constexpr uint16_t KeyF1 = 0x70;  // F1..F12 are 0x70..0x7B

}  // namespace quorvane
