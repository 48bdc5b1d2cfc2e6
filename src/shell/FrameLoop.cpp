#include "shell/FrameLoop.h"

#include <chrono>
#include <string>

#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"
#include "modelling/MeshEditing.h"
#include "modelling/ProfilePanel.h"
#include "modelling/Teaset.h"
#include "panel/ButtonTable.h"
#include "panel/PanelDraw.h"
#include "panel/WindowProc.h"
#include "render/Lines.h"
#include "render/RenderFrame.h"
#include "shell/Extras.h"
#include "shell/Platform.h"
#include "shell/WindowLayout.h"
#include "shell/RunTimeOpen.h"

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
    PrepareMesh();
    PlatformSetTitle(WindowTitle().c_str());

    NormalizeLights();
    BuildEnvTable();
    BuildLightTable();
    BuildBumpMap();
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

}  // namespace

void RunFrame(bool sleep) {
    RenderFrame();
    const bool editing = ButtonState(ButtonEditMesh) != 0;
    if (editing) {
        // The markers in two bands on the band workers, each clearing its
        // share of the pick buffer first.
        PlatformRunBandWorkers(DrawEditOverlayBand);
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
    // Between two frames only a message handler can change the maps: the
    // frames see one MapsGeneration until the next message.
    MapsGeneration = NewMapsGeneration();
    for (;;) {
        if (maxFrames >= 0 && frames >= maxFrames) {
            MapsGeneration = 0;
            return 0;
        }
        RunFrame(sleep);
        ++frames;
        PlatformMessage message{};
        if (PlatformPeekMessage(message)) {
            if (message.Kind == MessageKind::Quit) {
                MapsGeneration = 0;
                return message.ExitCode;
            }
            WindowProc(message);
            MapsGeneration = NewMapsGeneration();
        }
    }
}

}  // namespace quorvane
