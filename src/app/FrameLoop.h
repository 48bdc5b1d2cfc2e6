// Start-up, the frame loop and the frame state it advances.
#pragma once
#include <cstdint>

namespace quorvane {

// Fifteen fields of 36 characters, one per draw mode.
extern const char DrawModeNames[15][37];

// Start-up after the window exists: the object file (path or dialog), the
// object, tables, maps and panel, the window title. Returns false when the
// program must end, with its exit code in View.StartUpExitCode: 0 when the dialog
// was cancelled, 1 when the file was refused (it cannot be read or yields no
// faces: the message was shown and stderr names the file).
bool StartUp(const char* objectPath);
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
// Advances the angles by the "rotary" and "run / stop" states: one step
// (AdvanceRotationBy(1)).
void AdvanceRotation();
// The same with steps steps at once ("cust" takes the drag's angles
// whatever steps is); no step while "edit mesh." is not "off" or a left drag
// on the render area turns the object (OrbitDragActive).
void AdvanceRotationBy(int32_t steps);
// Runs frames until the quit message (or maxFrames frames, when not -1);
// returns the exit code and counts the frames in framesRun. One message a
// frame, a step of the rotation a frame: the designed loop, which headless
// runs and --designed-loop use.
int RunFrameLoop(bool sleep, long maxFrames, long& framesRun);

// The window's loop: a frame only when the display can show it, at most one
// each PlatformRefreshSeconds, and only while something can change the
// picture (PictureMoving, an event script with entries left, or input since
// the last frame); otherwise it waits for input without using the
// processor. Every waiting message of the window is handled before the next
// frame; a script's entries are taken one per drawn frame. The automatic
// rotation advances with time (SpinStepsPerSecond). Returns as RunFrameLoop.
int RunPacedLoop(long maxFrames, long& framesRun);

// Steps of AngleStep a second the automatic rotation takes in the paced
// loop: the speed the designed loop (a step a frame, the 2 ms pause) shows
// in a window on the sample torus.
constexpr double SpinStepsPerSecond = 375.0;

// The rotation's clock of the paced loop: whole steps due at the time
// seconds, the remainder kept for the next frame. A clock that was stopped
// (Running false) starts at its first call and gives 0; gaps longer than
// SpinLongestGap count as that long.
struct SpinClockRecord {
    bool Running = false;
    double Last = 0;  // seconds of the previous call
    double Due = 0;   // steps due and not yet taken, below 1
};
constexpr double SpinLongestGap = 0.25;
int32_t SpinStepsDue(SpinClockRecord& clock, double seconds);

// True while the picture changes without input: the automatic rotation
// turns it, motion blur has not yet faded a change (BlurFadeFrames frames),
// a notice is shown in the strip, or an open runs in the background (its
// progress is shown and its end is seen by the next frame).
bool PictureMoving();
// Counts a drawn frame for motion blur's fading: changed when the angles
// moved or input came since the frame before, which starts the count anew.
void NoteDrawnFrame(bool changed);
constexpr int BlurFadeFrames = 256;

// Client pixels the object's centre stands from the render area's centre;
// Layout.ScreenCentre holds the sum (ApplyViewPan).
struct ViewPanRecord {
    int32_t X = 0, Y = 0;
};
// The frame loop's state: the view (zoom, pan and angles, the "cust" drag),
// start-up's outcome and the frames since the picture last changed.
struct ViewRecord {
    int32_t AngleY = 0, AngleX = 0, AngleZ = 0;  // 0..255, steps of 1/256 turn
    float Zoom = 0;               // the start view's (StartViewZoom) at start
    uint32_t CustDragStart = 0;   // x low, y high; low half 0 = no drag
    uint32_t CustDragDelta = 0;
    // True once start-up has prepared the object, the maps and the panel;
    // actions are held back before that.
    bool StartUpDone = false;
    int StartUpExitCode = 0;      // see StartUp
    // --design-view: every object is shown at the designed start zoom H / 2
    // instead of whole (StartViewZoom).
    bool DesignView = false;
    ViewPanRecord ViewPan;
    bool ProfileAreaShown = false;  // the profile panel was presented by the last frame
    int FramesSinceChange = 0;      // drawn frames since the picture last changed other than by motion blur
};
extern ViewRecord View;
// Zoom becomes zoom (the zoom buttons and the wheel keep it within their limits).
void SetViewZoom(float zoom);
// AngleX and AngleY become angleX and angleY modulo 256 (the orbit drag).
void TurnViewTo(int32_t angleX, int32_t angleY);
// DesignView becomes on (--design-view), before StartUp.
void SetDesignView(bool on);
// StartUpExitCode becomes code: the exit code of a start that ends here (a
// replayed start-up that fails on its object sets 1).
void SetStartUpExitCode(int code);
// The "cust" drag: a left press at packed point (PackMousePoint) starts it
// (CustDragStart; a press at column 0 leaves the low half 0, "no drag"); a
// move to point, while it runs, sets CustDragDelta, 4 pixels an angle step,
// each half wrapping modulo 65536; the release ends it (the low half of
// CustDragStart 0), the delta stays.
void StartCustDrag(uint32_t point);
void MoveCustDrag(uint32_t point);
void EndCustDrag();
// The largest pan either way, so that screen positions stay far inside
// what floats and the 32-bit fixed point of the shadows hold.
constexpr int32_t ViewPanLimit = 1 << 24;
// The zoom of the start view for the current object and render area:
// WholeObjectZoom, or H / 2 with DesignView.
float StartViewZoom();
// The start view's zoom for the current object, the pan back to 0: at
// start-up, for every opened or reloaded file and on "cur object" and
// "bezier sr.". With DesignView nothing changes (start-up sets H / 2, which
// carries over, as designed).
void FitViewToObject();
// Home: zoom, pan and angles of the start view (the angles 0, the "cust"
// drag's offset too).
void ResetView();
// ScreenCentre = (W / 2 + ViewPan.X, H / 2 + ViewPan.Y).
void ApplyViewPan();
// Moves the pan by (dx, dy) pixels, within ViewPanLimit.
void PanView(int32_t dx, int32_t dy);
// After the render area went from oldWidth x oldHeight to its present size:
// zoom and pan scale with its smaller half-side, so that the object keeps its
// share of the area (within the zoom limits).
void ScaleViewForArea(int oldWidth, int oldHeight);

// View back to its process-start values: angles 0, zoom 0, no "cust" drag,
// no pan, start-up not done, DesignView false.
void ResetFrameLoopState();
// Start-up's steps that need no object, in its order: the subdivision area
// and the platform's render area for Layout (StartScreenLayout), the teaset's
// indices, the zoom H / 2, both segments unturned, the panel bitmap black,
// the light direction normalised, then the random profile points (which
// seed the generator).
void StartUpBeforeObject();
// Start-up's last steps, once the object is there: the lights normalised,
// the environment and light tables, the bump map (drawing on the generator
// where the profile points left it), the stripe texture, the panel drawn,
// StartUpDone.
void StartUpAfterObject();

}  // namespace quorvane
