#include "app/FrameLoop.h"

#include <chrono>
#include <string>
#include <cstring>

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

int32_t AngleY = 0;
int32_t AngleX = 0;
int32_t AngleZ = 0;
float Zoom = 0;
uint32_t CustDragStart = 0;
uint32_t CustDragDelta = 0;
bool StartUpDone = false;
int StartUpExitCode = 0;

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
    StartScreenLayout();
    ConvertTeasetIndices();
    Zoom = static_cast<float>(RenderHeight / 2);
    SegmentAngles[0] = SegmentAngles[1] = SegmentAngle{0, 0};
    for (uint32_t& pixel : PanelBitmap) {
        pixel = 0;
    }
    NormalizeLightDirection();
    RandomProfilePoints();

    std::string chosen = objectPath != nullptr ? objectPath : "";
    StartUpExitCode = 0;
    if (objectPath == nullptr && !ChooseObjectFile(chosen)) {
        return false;
    }
    StartUpExitCode = 1;
    if (!OpenObjectFile(chosen.c_str())) {
        ReportLoadFailure(chosen);
        return false;
    }
    if (!LoadObjectFromFile()) {
        // A file in which the readers find nothing to draw is refused like a
        // file that cannot be read: no blank, object-less window.
        PlatformMessageBox(ObjectLoadMessage());
        ReportLoadFailure(chosen);
        return false;
    }
    StartUpExitCode = 0;
    PlatformRepaint();
    PrepareMesh(ButtonState(ButtonTexMapping));
    PlatformSetTitle(WindowTitle().c_str());

    NormalizeLights();
    BuildEnvTable();
    BuildLightTable();
    BuildBumpMap(ButtonState(ButtonBumps));
    MakeStripeTexture();
    DrawPanel();
    StartUpDone = true;
    return true;
}

void AdvanceRotation() {
    int32_t step = ButtonState(ButtonRunStop);  // 1 "run", 0 "stop"
    if (ButtonState(ButtonEditMesh) != 0) {
        step = 0;
    }
    switch (ButtonState(ButtonRotary)) {
        case 0:
            AngleY = (AngleY + step) & 255;
            break;
        case 1:
            AngleX = (AngleX + step) & 255;
            break;
        case 2:
            AngleZ = (AngleZ + step) & 255;
            break;
        default:
            // "cust": a vertical drag turns about y, a horizontal one about x,
            // 4 pixels per step; the angles keep their values after the drag.
            AngleY = static_cast<int32_t>((CustDragDelta >> 16) & 255);
            AngleX = static_cast<int32_t>(CustDragDelta & 255);
            break;
    }
}

RenderSettings FrameSettings() {
    RenderSettings settings;
    settings.DrawMode = DrawMode();
    settings.MotionBlur = ButtonState(ButtonMotionBlur) != 1;
    settings.AngleX = AngleX;
    settings.AngleY = AngleY;
    settings.AngleZ = AngleZ;
    settings.Zoom = Zoom;
    DragRecord& drag = settings.Drag;
    drag.Dx = static_cast<float>(static_cast<int32_t>(MeshDragPoint.x) - MeshDragStart.x);
    drag.Dy = static_cast<float>(static_cast<int32_t>(MeshDragPoint.y) - MeshDragStart.y);
    drag.Vertex = HeldVertex;
    std::memcpy(drag.Face, HeldFace, sizeof(drag.Face));
    std::memcpy(drag.Edge, HeldEdge, sizeof(drag.Edge));
    return settings;
}

namespace {

// True while the profile panel was presented by the last frame.
bool ProfileAreaShown = false;

// The profile panel, redrawn and presented while "cur object" is a swept
// surface; the frame after it leaves them gives its area back to the window
// background, so that no stale panel stays on the screen.
void PresentProfilePanel() {
    const bool shown = ButtonState(ButtonCurrentObject) >= 3;
    if (shown) {
        DrawProfile();
        PlatformPresent(ProfileBitmap, ProfileSize, ProfileSize, ScreenWidth - ProfileSize, ScreenHeight - 500);
    } else if (ProfileAreaShown) {
        PlatformRepaintRect(ScreenWidth - ProfileSize, ScreenHeight - 500, ProfileSize, ProfileSize);
        // On short screens the area reaches into the control panel.
        PlatformPresent(PanelBitmap, PanelWidth, PanelHeight, ScreenWidth - PanelWidth, 0);
    }
    ProfileAreaShown = shown;
}

void DrawBezierOverlay() {
    // The first W x H x 4 bytes of PickBuffer, as FillWords with 0 would.
    std::memset(PickBuffer, 0, static_cast<size_t>(RenderWidth) * RenderHeight * 4);
    if (SelectedSet.Indices == nullptr || SelectedSet.Points == nullptr) {
        return;
    }
    for (uint32_t patch = 0; patch < SelectedSet.PatchCount; ++patch) {
        DrawControlNet(SelectedSet.Indices + 16 * patch, ViewControlPoints);
    }
    DrawControlPointMarkers(SelectedSet.Indices, SelectedSet.PatchCount, ViewControlPoints);
}

}  // namespace

void DrawFrameOverlays() {
    // The selected Bezier set's control points, centred, in this frame's view.
    const bool bezierShown = ButtonState(ButtonBezier) != 0;
    if (bezierShown && SelectedSet.Points != nullptr) {
        TransformVectors(SelectedSet.Points, ViewControlPoints, SelectedSet.PointCount, ViewMatrix);
        AddScreenCentre(ViewControlPoints, 0, SelectedSet.PointCount);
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

void RunFrame(bool sleep) {
    DrawFrame();
    const bool editing = ButtonState(ButtonEditMesh) != 0;
    if (editing) {
        // The markers in two bands on the band workers, each clearing its
        // share of the pick buffer first.
        const uint8_t editMode = ButtonState(ButtonEditMesh);
        RunBandWorkers(DrawEditOverlayBand, &editMode);
    }
    AdvanceRotation();
    DrawHelpOverlay();
    PlatformPresent(FrameBuffer, RenderWidth, RenderHeight, 0, 30);
    // The help box must not reach the next frame's motion blur.
    EraseHelpOverlay();
    PlatformPresent(PanelBitmap, PanelWidth, PanelHeight, ScreenWidth - PanelWidth, 0);
    PresentProfilePanel();
    PlatformPrintText(10, 10, DrawModeNames[DrawMode() % 15], 36);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    DrawFrameRate(seconds);
    DrawStripTexts(seconds);
    if (!editing && sleep) {
        PlatformSleep(2);
    }
}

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

}  // namespace quorvane
