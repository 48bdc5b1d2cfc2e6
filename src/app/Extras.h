// What users of a desktop viewer expect beyond the control panel: a help
// overlay listing every key, numbered screenshots and a frame-rate display.
// None of their keys (H, P, Z, O, R, Home) is a button's shortcut, so they never
// touch PendingAction or a button state.
#pragma once
#include <cstdint>

namespace quorvane {

constexpr uint16_t KeyHelp = 0x48;        // H
constexpr uint16_t KeyScreenshot = 0x50;  // P
constexpr uint16_t KeyFrameRate = 0x5A;   // Z
constexpr uint16_t KeyOpenObject = 0x4F;  // O
constexpr uint16_t KeyReload = 0x52;      // R

// Handles H, P, Z, O, R and Home (virtual-key codes) and returns true for them;
// any other key changes nothing and returns false. P saves the client area
// as "quorvane-NNNN.png" in the current directory with the first free number
// from 0001 and reports the name (or the failure) on stderr and in a notice.
// O opens an object file chosen in the object dialog, R reads the current
// one again (OpenObjectAtRunTime). Home goes back to the start view
// (ResetView: zoom, pan and angles).
bool ExtraKey(uint16_t key);

// Shows text in the strip above the render area for about two seconds,
// right of the draw mode name (cut to the room there); a later notice
// replaces it.
void ShowNotice(const char* text);
constexpr double NoticeSeconds = 2.0;
// True from ShowNotice until the frame whose DrawStripTexts takes the
// notice away: the strip still changes.
bool NoticePending();

// Called once per frame after DrawFrameRate, with the same clock: prints the
// notice while it lasts (in its place "opening NAME ..." while an open runs
// in the background, OpeningText) and "H: help" until H is first pressed, at the
// strip's right end or, while the frame rate is shown, just left of it.
// Texts that end or move are covered with the colour of the strip.
void DrawStripTexts(double seconds);

// While HelpVisible: darkens a box at the top left of FrameBuffer and writes
// one line per button (label, keys, what it does, from PanelButtons) and per
// extra key or gesture into it, with the panel font. Lines that do not fit
// the render area are left out, long ones are cut. Keeps the pixels it
// covers for EraseHelpOverlay. Call after the frame's own drawing, before
// FrameBuffer is presented.
void DrawHelpOverlay();
// Puts back the FrameBuffer pixels the last DrawHelpOverlay covered, so that
// the next frame's motion blur works on the frame alone. Call after
// FrameBuffer has been presented; does nothing when no overlay is drawn.
void EraseHelpOverlay();

// Called once per frame with a monotonic time in seconds. While
// FrameRateVisible it counts frames and, twice a second, sets the text
// "NNN.N fps", printed every frame at the right end of the strip above the
// render area (y = 10, ending at RenderWidth - 8), where it leaves the draw
// mode name alone. Turning the display off blackens its field once.
void DrawFrameRate(double seconds);

// The help text as DrawHelpOverlay writes it: fills HelpLines and returns the
// number of lines.
constexpr int HelpLineCapacity = 48;
constexpr int HelpLineLength = 80;
int BuildHelpLines();

// The extras' state.
struct OverlaysRecord {
    // True while the help overlay is shown; false at start, toggled by H.
    bool HelpVisible = false;
    // True while the frame rate is shown in the strip; false at start, toggled by Z.
    bool FrameRateVisible = false;
    // True once H has been pressed: the strip's "H: help" hint is gone for good.
    bool HelpKeyUsed = false;
    char HelpLines[HelpLineCapacity][HelpLineLength + 1] = {};
};
extern OverlaysRecord Overlays;
// HelpVisible becomes shown (Esc closes the help box; H toggles it itself).
void ShowHelp(bool shown);

// The extras as at process start: help and frame rate hidden, the "H: help"
// hint not yet used, no notice, nothing saved under the help box, the frame
// rate's count anew.
void ResetExtras();

}  // namespace quorvane
