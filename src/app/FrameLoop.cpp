#include "app/FrameLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "base/BandWorkers.h"
#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"
#include "modelling/MeshEditing.h"
#include "modelling/ProfilePanel.h"
#include "modelling/SweptSurfaces.h"
#include "modelling/Teaset.h"
#include "panel/ButtonTable.h"
#include "panel/PanelDraw.h"
#include "app/WindowProc.h"
#include "render/Lines.h"
#include "render/RenderFrame.h"
#include "app/Extras.h"
#include "platform/Platform.h"
#include "app/WindowLayout.h"
#include "app/RunTimeOpen.h"

namespace quorvane {

ViewRecord View;

// Each name padded with spaces to 36 characters, so that printing all 36
// blanks out the tail of a longer name printed before.
const char DrawModeNames[15][37] = {
    "Shadow + spot light                 ",
    "Flat Shading                        ",
    "Gouraud Shading                     ",
    "Spherical Environment Mapping       ",
    "Bump Mapping                        ",
    "Texture Maping                      ",
    "Gouraud Shading and Texture Mapping ",
    "Double Texture Mapping              ",
    "Bump and Texture Mapping Pararell   ",
    "Gouraud Shaded Line                 ",
    "Flat Shading with Float zBuffer     ",
    "Textured Line - Env. Mapping        ",
    "Textured Line                       ",
    "Simple line without z coord. interp.",
    "Nodes of object                     ",
};

bool StartUp(const char* objectPath) {
    StartUpBeforeObject();

    std::string chosen = objectPath != nullptr ? objectPath : "";
    View.StartUpExitCode = 0;
    if (objectPath == nullptr && !ChooseObjectFile(chosen)) {
        return false;
    }
    View.StartUpExitCode = 1;
    if (!OpenObjectFile(chosen.c_str())) {
        ReportLoadFailure(chosen);
        return false;
    }
    if (!LoadObjectFromFile()) {
        // A file in which the readers find nothing to draw is refused like a
        // file that cannot be read: no blank, object-less window.
        ShowObjectLoadError(chosen);
        ReportLoadFailure(chosen);
        return false;
    }
    View.StartUpExitCode = 0;
    PlatformRepaint();
    PrepareMesh(ButtonState(ButtonTexMapping));
    FitViewToObject();
    PlatformSetTitle(WindowTitle().c_str());

    StartUpAfterObject();
    return true;
}

namespace {

// The steps the automatic rotation takes now: those of "run / stop" (1
// "run", 0 "stop"), none while "edit mesh." is not "off" or a left drag
// turns the object.
int32_t RotationStep() {
    if (ButtonState(ButtonEditMesh) != 0 || OrbitDragActive()) {
        return 0;
    }
    return ButtonState(ButtonRunStop);
}

constexpr uint8_t RotaryCust = 3;

}  // namespace

void AdvanceRotation() { AdvanceRotationBy(1); }

void AdvanceRotationBy(int32_t steps) {
    const int32_t step = RotationStep() * (steps & 255);
    switch (ButtonState(ButtonRotary)) {
        case 0:
            View.AngleY = (View.AngleY + step) & 255;
            break;
        case 1:
            View.AngleX = (View.AngleX + step) & 255;
            break;
        case 2:
            View.AngleZ = (View.AngleZ + step) & 255;
            break;
        default:
            // "cust": a vertical drag turns about y, a horizontal one about x,
            // 4 pixels per step; the angles keep their values after the drag.
            View.AngleY = static_cast<int32_t>((View.CustDragDelta >> 16) & 255);
            View.AngleX = static_cast<int32_t>(View.CustDragDelta & 255);
            break;
    }
}

float StartViewZoom() {
    return View.DesignView ? static_cast<float>(Layout.RenderHeight / 2) : WholeObjectZoom(Layout.RenderWidth, Layout.RenderHeight);
}

void SetViewZoom(float zoom) { View.Zoom = zoom; }

void TurnViewTo(int32_t angleX, int32_t angleY) {
    View.AngleX = angleX & 255;
    View.AngleY = angleY & 255;
}

void SetDesignView(bool on) { View.DesignView = on; }

void SetStartUpExitCode(int code) { View.StartUpExitCode = code; }

void StartCustDrag(uint32_t point) { View.CustDragStart = point; }

void MoveCustDrag(uint32_t point) {
    if ((View.CustDragStart & 0xFFFF) == 0) return;
    // Each half wraps modulo 65536 and is shifted without sign: 4 pixels per angle step.
    const uint32_t dx = ((point - View.CustDragStart) & 0xFFFF) >> 2;
    const uint32_t dy = (((point >> 16) - (View.CustDragStart >> 16)) & 0xFFFF) >> 2;
    View.CustDragDelta = dx | (dy << 16);
}

void EndCustDrag() { View.CustDragStart &= 0xFFFF0000u; }

void FitViewToObject() {
    if (View.DesignView) {
        // The designed zoom carries over from one object to the next.
        return;
    }
    View.Zoom = StartViewZoom();
    View.ViewPan = ViewPanRecord{};
    ApplyViewPan();
}

void ResetView() {
    View.AngleY = View.AngleX = View.AngleZ = 0;
    // "cust" sets the angles from the drag's offset every frame.
    View.CustDragDelta = 0;
    View.Zoom = StartViewZoom();
    View.ViewPan = ViewPanRecord{};
    ApplyViewPan();
}

void ApplyViewPan() {
    SetScreenCentre(Layout.RenderWidth / 2 + View.ViewPan.X, Layout.RenderHeight / 2 + View.ViewPan.Y);
}

void PanView(int32_t dx, int32_t dy) {
    View.ViewPan.X = std::clamp(View.ViewPan.X + dx, -ViewPanLimit, ViewPanLimit);
    View.ViewPan.Y = std::clamp(View.ViewPan.Y + dy, -ViewPanLimit, ViewPanLimit);
    ApplyViewPan();
}

void ScaleViewForArea(int oldWidth, int oldHeight) {
    const int oldHalf = std::min(oldWidth, oldHeight) / 2;
    const int newHalf = std::min<int>(Layout.RenderWidth, Layout.RenderHeight) / 2;
    if (oldHalf > 0 && newHalf > 0) {
        const float scale = static_cast<float>(newHalf) / static_cast<float>(oldHalf);
        // The zoom steps' limits hold for the new area too.
        const float designed = static_cast<float>(Layout.RenderHeight / 2);
        const float zoom = View.Zoom * scale;
        if (std::isfinite(zoom) && zoom > 0.0f) {
            View.Zoom = std::clamp(zoom, designed * ZoomMinimumScale, designed * ZoomMaximumScale);
        }
        View.ViewPan.X = static_cast<int32_t>(std::lrint(static_cast<double>(View.ViewPan.X) * newHalf / oldHalf));
        View.ViewPan.Y = static_cast<int32_t>(std::lrint(static_cast<double>(View.ViewPan.Y) * newHalf / oldHalf));
        View.ViewPan.X = std::clamp(View.ViewPan.X, -ViewPanLimit, ViewPanLimit);
        View.ViewPan.Y = std::clamp(View.ViewPan.Y, -ViewPanLimit, ViewPanLimit);
    }
    // An area that had no size (the smallest layout) keeps zoom and pan.
    ApplyViewPan();
}

RenderSettings FrameSettings() {
    RenderSettings settings;
    settings.DrawMode = DrawMode();
    settings.MotionBlur = ButtonState(ButtonMotionBlur) != 1;
    settings.AngleX = View.AngleX;
    settings.AngleY = View.AngleY;
    settings.AngleZ = View.AngleZ;
    settings.Zoom = View.Zoom;
    DragRecord& drag = settings.Drag;
    drag.Dx = static_cast<float>(static_cast<int32_t>(MeshEdit.MeshDragPoint.x) - MeshEdit.MeshDragStart.x);
    drag.Dy = static_cast<float>(static_cast<int32_t>(MeshEdit.MeshDragPoint.y) - MeshEdit.MeshDragStart.y);
    drag.Vertex = MeshEdit.HeldVertex;
    std::copy(std::begin(MeshEdit.HeldFace), std::end(MeshEdit.HeldFace), drag.Face);
    std::copy(std::begin(MeshEdit.HeldEdge), std::end(MeshEdit.HeldEdge), drag.Edge);
    return settings;
}

namespace {

// The profile panel, redrawn and presented while "cur object" is a swept
// surface; the frame after it leaves them gives its area back to the window
// background, so that no stale panel stays on the screen.
void PresentProfilePanel() {
    const bool shown = ButtonState(ButtonCurrentObject) >= 3;
    if (shown) {
        DrawProfile();
        PlatformPresent(Maps.ProfileBitmap, ProfileSize, ProfileSize, Layout.ScreenWidth - ProfileSize, Layout.ScreenHeight - 500);
    } else if (View.ProfileAreaShown) {
        PlatformRepaintRect(Layout.ScreenWidth - ProfileSize, Layout.ScreenHeight - 500, ProfileSize, ProfileSize);
        // On short screens the area reaches into the control panel.
        PlatformPresent(Maps.PanelBitmap, PanelWidth, PanelHeight, Layout.ScreenWidth - PanelWidth, 0);
    }
    View.ProfileAreaShown = shown;
}

void DrawBezierOverlay() {
    // The two-value view of PickBuffer, where the control-point markers go.
    std::memset(Layout.PickBuffer, 0, static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight * 2 * sizeof(uint32_t));
    if (TeasetModel.SelectedSet.Indices == nullptr || TeasetModel.SelectedSet.Points == nullptr) {
        return;
    }
    for (uint32_t patch = 0; patch < TeasetModel.SelectedSet.PatchCount; ++patch) {
        DrawControlNet(TeasetModel.SelectedSet.Indices + 16 * patch, TeasetModel.ViewControlPoints);
    }
    DrawControlPointMarkers(TeasetModel.SelectedSet.Indices, TeasetModel.SelectedSet.PatchCount, TeasetModel.ViewControlPoints);
}

}  // namespace

void DrawFrameOverlays() {
    // The selected Bezier set's control points, centred, in this frame's view.
    const bool bezierShown = ButtonState(ButtonBezier) != 0;
    if (bezierShown) {
        ProjectControlPoints();
    }
    if (bezierShown && ButtonState(ButtonDerives) == 0) {
        DrawBezierOverlay();
    }
    if (ButtonState(ButtonSetArea) == 0) {
        DrawSubdivisionArea();
    }
    const uint8_t object = ButtonState(ButtonCurrentObject);
    if (object >= 3 && object <= 5) {
        SegmentBox(object);
    }
}

void DrawFrame() {
    RenderFrame(FrameSettings());
    DrawFrameOverlays();
}

namespace {

double ClockSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Steps 1 to 8 of a pass, with steps steps of the rotation.
void RunFrameWith(bool sleep, int32_t steps) {
    // An open that has ended in the background shows its object from this frame on.
    FinishObjectOpen();
    DrawFrame();
    const bool editing = ButtonState(ButtonEditMesh) != 0;
    if (editing) {
        // The markers in two bands on the band workers, each clearing its
        // share of the pick buffer first.
        const uint8_t editMode = ButtonState(ButtonEditMesh);
        RunBandWorkers(DrawEditOverlayBand, &editMode);
    }
    AdvanceRotationBy(steps);
    DrawHelpOverlay();
    PlatformPresent(Layout.FrameBuffer, Layout.RenderWidth, Layout.RenderHeight, 0, 30);
    // The help box must not reach the next frame's motion blur.
    EraseHelpOverlay();
    PlatformPresent(Maps.PanelBitmap, PanelWidth, PanelHeight, Layout.ScreenWidth - PanelWidth, 0);
    PresentProfilePanel();
    PlatformPrintText(10, 10, DrawModeNames[DrawMode() % 15], 36);
    const double seconds = ClockSeconds();
    DrawFrameRate(seconds);
    DrawStripTexts(seconds);
    if (!editing && sleep) {
        PlatformSleep(2);
    }
}

}  // namespace

void RunFrame(bool sleep) { RunFrameWith(sleep, 1); }

int RunFrameLoop(bool sleep, long maxFrames, long& frames) {
    frames = 0;
    for (;;) {
        if (maxFrames >= 0 && frames >= maxFrames) {
            return 0;
        }
        RunFrame(sleep);
        ++frames;
        PlatformMessage message{};
        if (PlatformPeekMessage(message)) {
            if (message.Kind == MessageKind::Quit) {
                return message.ExitCode;
            }
            WindowProc(message);
        }
    }
}

int32_t SpinStepsDue(SpinClockRecord& clock, double seconds) {
    if (!clock.Running || !(seconds >= clock.Last)) {
        // Started now, or a clock that ran back: no step yet.
        clock = SpinClockRecord{true, seconds, 0.0};
        return 0;
    }
    const double gap = std::min(seconds - clock.Last, SpinLongestGap);
    clock.Last = seconds;
    clock.Due += gap * SpinStepsPerSecond;
    const double whole = std::floor(clock.Due);
    clock.Due -= whole;
    return static_cast<int32_t>(whole);
}

bool PictureMoving() {
    const bool spinning = RotationStep() != 0 && ButtonState(ButtonRotary) != RotaryCust;
    const bool blurring = ButtonState(ButtonMotionBlur) == 0 && View.FramesSinceChange < BlurFadeFrames;
    return spinning || blurring || NoticePending() || ObjectOpening();
}

void NoteDrawnFrame(bool changed) { View.FramesSinceChange = changed ? 1 : View.FramesSinceChange + 1; }

int RunPacedLoop(long maxFrames, long& frames) {
    frames = 0;
    using Clock = std::chrono::steady_clock;
    const auto refresh = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::max(PlatformRefreshSeconds(), 0.0)));
    SpinClockRecord spin;
    Clock::time_point nextFrame = Clock::now();
    bool wanted = true;    // the first frame
    bool changed = false;  // input since the last drawn frame
    PlatformMessage message{};
    for (;;) {
        if (wanted) {
            if (maxFrames >= 0 && frames >= maxFrames) {
                return 0;
            }
            // Input that comes before the display can show the next frame is
            // handled as it comes, and shown with that frame.
            for (Clock::time_point now = Clock::now(); now < nextFrame; now = Clock::now()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextFrame - now).count();
                if (PlatformWaitInput(static_cast<int>(std::max<long long>(left, 1)))) {
                    while (PlatformInputMessage(message)) {
                        if (message.Kind == MessageKind::Quit) {
                            return message.ExitCode;
                        }
                        WindowProc(message);
                        changed = true;
                    }
                }
            }
            const bool spinning = RotationStep() != 0 && ButtonState(ButtonRotary) != RotaryCust;
            if (!spinning) {
                spin.Running = false;
            }
            const int32_t steps = spinning ? SpinStepsDue(spin, ClockSeconds()) : 0;
            RunFrameWith(false, steps);
            ++frames;
            NoteDrawnFrame(steps != 0 || changed);
            changed = false;
            PlatformShowFrame();
            nextFrame = std::max(nextFrame + refresh, Clock::now());
        }
        // One entry of the script a drawn frame; the screenshot and answer
        // entries met on the way see the frame just shown.
        bool input = false;
        if (wanted && PlatformScriptMessage(message)) {
            if (message.Kind == MessageKind::Quit) {
                return message.ExitCode;
            }
            WindowProc(message);
            input = true;
        }
        while (PlatformInputMessage(message)) {
            if (message.Kind == MessageKind::Quit) {
                return message.ExitCode;
            }
            WindowProc(message);
            input = true;
        }
        changed = changed || input;
        wanted = changed || PictureMoving() || PlatformScriptRunning();
        // Nothing can change the picture: no frame until input comes. A wait
        // that fails (the display connection in trouble) must not turn into
        // a busy loop.
        if (!wanted && !PlatformWaitInput(-1)) {
            PlatformSleep(10);
        }
    }
}

void ResetFrameLoopState() { View = ViewRecord{}; }

void StartUpBeforeObject() {
    StartScreenLayout();
    ConvertTeasetIndices();
    View.Zoom = static_cast<float>(Layout.RenderHeight / 2);
    ResetSegmentAngles();
    for (uint32_t& pixel : Maps.PanelBitmap) {
        pixel = 0;
    }
    NormalizeLightDirection();
    RandomProfilePoints();
}

void StartUpAfterObject() {
    NormalizeLights();
    BuildEnvTable();
    BuildLightTable();
    BuildBumpMap(ButtonState(ButtonBumps));
    MakeStripeTexture();
    DrawPanel();
    View.StartUpDone = true;
}

}  // namespace quorvane
