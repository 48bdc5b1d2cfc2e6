// Start-up, the frame loop and the frame state it advances.
#pragma once
#include <cstdint>

namespace quorvane {

extern int32_t AngleY, AngleX, AngleZ;  // 0..255, steps of 1/256 turn
extern float Zoom;                       // H / 2 at start
extern uint32_t CustDragStart;           // x low, y high; low half 0 = no drag
extern uint32_t CustDragDelta;

// Fifteen fields of 36 characters, one per draw mode.
extern const char DrawModeNames[15][37];

// True once start-up has prepared the object, the maps and the panel;
// actions are held back before that.
extern bool StartUpDone;

// Start-up after the window exists: the object file (path or dialog), the
// object, tables, maps and panel, the window title. Returns false when the
// program must end, with its exit code in StartUpExitCode: 0 when the dialog
// was cancelled, 1 when the file was refused (it cannot be read or yields no
// faces: the message was shown and stderr names the file).
bool StartUp(const char* objectPath);
extern int StartUpExitCode;
// What the renderer needs of the buttons, the angles, the zoom and the drag.
struct RenderSettings;
RenderSettings FrameSettings();
// The overlays over the drawn faces: the Bezier control net, the subdivision
// area and the segment box.
void DrawFrameOverlays();
// RenderFrame(FrameSettings()) and the overlays: the image of one frame.
void DrawFrame();
// Steps 1 to 8 of one pass of the frame loop.
void RunFrame(bool sleep);
// Advances the angles by the "rotary" and "run / stop" states.
void AdvanceRotation();
// Runs frames until the quit message (or maxFrames frames, when not -1);
// returns the exit code and counts the frames in framesRun.
int RunFrameLoop(bool sleep, long maxFrames, long& framesRun);

}  // namespace quorvane
