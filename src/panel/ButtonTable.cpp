/*
 * Keeps the panel's button table and a single slot that passes a button's action on to the code
 * that carries it out. StartButtons holds the fixed start values and Buttons the working copy,
 * where states and press marks change. ActivateButton steps a button's state and stores its
 * ActionId; TakePendingAction hands that over and empties the slot.
 */
#include "panel/ButtonTable.h"

#include <cstring>

namespace quorvane {

namespace {

// Option lists; lists with the same texts are shared.
const OptionText RotaryOptions[] = {"y   ", "x   ", "z   ", "cust"};
// A button's State is the index into its list, so a button that starts "off" has start state 1.
const OptionText OnOffOptions[] = {"on  ", "off "};
const OptionText MappingOptions[] = {"p.xy", "p.xz", "p.yz", "sph."};
const OptionText BumpOptions[] = {"rand", "tex "};
const OptionText TextureOptions[] = {"str.", "xor ", "none"};
const OptionText RunOptions[] = {"stop", "run "};
// The order matters: SegmentBox tests for 3, 4 and 5, which are "r.s.", "pipe" and "r.sp" here.
const OptionText ObjectOptions[] = {"file", "hrt ", "tetr", "r.s.", "pipe", "r.sp"};
const OptionText EditOptions[] = {"off ", "vert", "face", "edge"};
const OptionText ColourOptions[] = {"whit", "blck"};
const OptionText FactorOptions[] = {"1   ", "2   ", "3   ", "4   "};  // "set ap tol" uses the first three
// Entries 1 to 3 are the set numbers that BuildBezierSet takes.
const OptionText BezierOptions[] = {"main", "pot ", "cup ", "spoo"};

// n counts from 1, so F(12) is KeyF1 + 11; the key codes must be consecutive.
constexpr uint16_t F(int n) { return static_cast<uint16_t>(KeyF1 + n - 1); }

// Column 1 spans x 2..85, column 2 x 130..212; rows are 20 pixels apart from y = 2.
#define LEFT_BUTTON(row) 0, 2, static_cast<uint16_t>(2 + 20 * (row)), 85, static_cast<uint16_t>(20 + 20 * (row))
// Row 3 gives y 62 to 80, and row 4 starts at 82.
#define RIGHT_BUTTON(row) 0, 130, static_cast<uint16_t>(2 + 20 * (row)), 212, static_cast<uint16_t>(20 + 20 * (row))

// After the label come the number of states and the start state. ActionId is the position plus
// one, and the 0xFFFF record marks the end for ClearButtonPresses.
const PanelButton StartButtons[ButtonCount + 1] = {
    {LEFT_BUTTON(0), "rotary    ", 4, 0, RotaryOptions, 1, F(12), 0},
    {LEFT_BUTTON(1), "mot. blur ", 2, 1, OnOffOptions, 2, F(1), 0},
    {LEFT_BUTTON(2), "zoom in   ", 2, 0, nullptr, 3, F(3), KeyPadAdd},
    {LEFT_BUTTON(3), "zoom out  ", 2, 0, nullptr, 4, F(4), KeyPadSubtract},
    {LEFT_BUTTON(4), "tex. mapp.", 4, 0, MappingOptions, 5, F(5), 0},
    {LEFT_BUTTON(5), "ran. light", 2, 0, nullptr, 6, KeyTab, 0},
    {LEFT_BUTTON(6), "dr. model ", 15, 9, nullptr, 7, KeySpace, 0},
    {LEFT_BUTTON(7), "bumps     ", 2, 0, BumpOptions, 8, F(6), 0},
    {LEFT_BUTTON(8), "texture   ", 3, 0, TextureOptions, 9, F(7), 0},
    {LEFT_BUTTON(9), "save obj. ", 2, 0, nullptr, 10, F(8), 0},
    {LEFT_BUTTON(10), "run / stop", 2, 1, RunOptions, 11, F(11), 0},
    {LEFT_BUTTON(11), "cur.segm. ", 2, 0, nullptr, 12, F(9), 0},
    {RIGHT_BUTTON(0), "do displ. ", 2, 0, nullptr, 13, 'D', 0},
    {RIGHT_BUTTON(1), "do triang.", 2, 0, nullptr, 14, 'T', 0},
    {RIGHT_BUTTON(2), "cur object", 6, 0, ObjectOptions, 15, F(2), 0},
    {RIGHT_BUTTON(3), "rand. shd.", 255, 0, nullptr, 16, 'U', 0},
    {RIGHT_BUTTON(4), "edit mesh.", 4, 0, EditOptions, 17, 'V', 0},
    {RIGHT_BUTTON(5), "set t.area", 2, 1, OnOffOptions, 18, 'W', 0},
    {RIGHT_BUTTON(6), "set t. col", 2, 0, ColourOptions, 19, 'C', 0},
    {RIGHT_BUTTON(7), "dsp factor", 4, 0, FactorOptions, 20, 'F', 0},
    {RIGHT_BUTTON(8), "bezier sr.", 4, 0, BezierOptions, 21, 'B', 0},
    {RIGHT_BUTTON(9), "set ap tol", 3, 1, FactorOptions, 22, 'A', 0},
    {RIGHT_BUTTON(10), "b. derives", 2, 1, OnOffOptions, 23, 'E', 0},
    {0xFFFF, 0, 0, 0, 0, "", 0, 0, nullptr, 0, 0, 0},
};

#undef LEFT_BUTTON
#undef RIGHT_BUTTON

}  // namespace

namespace {
ButtonsRecord StartPanel() {
    ButtonsRecord start;
    std::memcpy(start.PanelButtons, StartButtons, sizeof(start.PanelButtons));
    return start;
}
}  // namespace

// The table holds its start states from the first instruction on.
ButtonsRecord Buttons = StartPanel();

// There is one slot, so a second action set before the first is taken replaces it.
void SetPendingAction(uint16_t actionId) { Buttons.PendingAction = actionId; }

// Returns 0 when nothing is pending, which is unambiguous because the table's action ids start at
// 1.
uint16_t TakePendingAction() {
    const uint16_t action = Buttons.PendingAction;
    Buttons.PendingAction = 0;
    return action;
}

// The wrap tests for equality, so State must already be below StateCount. "dr. model" with 15
// states goes from 14 to 0.
void AdvanceState(PanelButton& button) {
    const uint8_t next = static_cast<uint8_t>(button.State + 1);
    button.State = next == button.StateCount ? 0 : next;
}

// The state advances before the action is stored, so whoever takes the action finds the new state.
void ActivateButton(int index) {
    AdvanceState(Buttons.PanelButtons[index]);
    SetPendingAction(Buttons.PanelButtons[index].ActionId);
}

// index must name a real button; writing to the end record would erase the mark that stops
// ClearButtonPresses.
void MarkButtonPressed(int index) { Buttons.PanelButtons[index].Pressed = 1; }

void ClearButtonPresses() {
    for (PanelButton* button = Buttons.PanelButtons; button->Pressed != 0xFFFF; ++button) {
        button->Pressed = 0;
    }
}

// The copy also clears the press marks, and dropping the pending action keeps an earlier press
// from taking effect after the reset.
void ResetPanelButtons() {
    std::memcpy(Buttons.PanelButtons, StartButtons, sizeof(Buttons.PanelButtons));
    Buttons.PendingAction = 0;
}

}  // namespace quorvane
