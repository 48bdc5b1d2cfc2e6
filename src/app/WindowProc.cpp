#include "app/WindowProc.h"

#include <algorithm>

#include "maps/Textures.h"
#include "mesh/Buffers.h"
#include "mesh/ObjectFiles.h"
#include "modelling/MeshEditing.h"
#include "modelling/ProfilePanel.h"
#include "app/Extras.h"
#include "panel/ButtonTable.h"
#include "panel/PanelDraw.h"
#include "app/FrameLoop.h"
#include "app/WindowLayout.h"
#include "app/RunTimeOpen.h"

namespace quorvane {

DragsRecord Drags;

namespace {

constexpr uint16_t KeyX = 0x58;
constexpr uint8_t RotaryCust = 3;

// The render area takes client points with 1 <= x <= RenderWidth and
// 30 <= y <= RenderHeight + 29.
bool InRenderArea(int x, int y) { return x >= 1 && x <= Layout.RenderWidth && y >= 30 && y <= Layout.RenderHeight + 29; }

// The control panel takes client points with x >= ScreenWidth - 400 and y <= 250.
bool InControlPanel(int x, int y) { return x >= Layout.ScreenWidth - PanelWidth && y <= PanelHeight; }

bool ProfileShown() { return ButtonState(ButtonCurrentObject) >= 3; }

int16_t ClampX(int x) { return static_cast<int16_t>(std::clamp<int>(x, Layout.MouseClampMin[0], Layout.MouseClampMax[0])); }
int16_t ClampY(int y) { return static_cast<int16_t>(std::clamp<int>(y, Layout.MouseClampMin[1], Layout.MouseClampMax[1])); }

void KeyDown(uint16_t key) {
    // H, P and Z (help, screenshot, frame rate) belong to no button, so the
    // steps below leave them alone.
    ExtraKey(key);
    // The up arrow bypasses the shortcuts; 0 is "no key" in the table.
    if (key != KeyUp && key != 0) {
        PressKey(key);
    }
    if (key == KeyX) {
        LoadRawTexture();
    }
    if (key == KeyEscape) {
        // Esc first stops an open running in the background, then closes
        // the help; the next one quits.
        if (CancelObjectOpen()) {
        } else if (Overlays.HelpVisible) {
            ShowHelp(false);
        } else {
            PlatformPostQuit(0);
        }
    }
}

// A left press on the render area turns the object from there on, unless
// another drag takes it: "cust" (which turns it its own way), an edit mode,
// a handle of the subdivision area, or a swept surface's profile gestures
// (a press anywhere but on the profile panel turns the current segment).
void StartOrbitDrag(int16_t x, int16_t y) {
    if (ButtonState(ButtonRotary) == RotaryCust || ButtonState(ButtonEditMesh) != 0 || MeshEdit.MarkerDrag != 0 ||
        ProfileShown()) {
        return;
    }
    Drags.OrbitDrag = OrbitDragRecord{1, x, y, View.AngleY, View.AngleX};
}

void LeftDown(int16_t x, int16_t y) {
    if (ButtonState(ButtonRotary) == RotaryCust) {
        // Wherever the press is; a press at column 0 leaves the low half 0,
        // which means "no drag".
        StartCustDrag(PackMousePoint(x, y));
    }
    if (InRenderArea(x, y)) {
        const int rx = x - 1;
        const int ry = y - 30;
        if (ButtonState(ButtonSetArea) == 0) {  // "set t.area" is "on"
            TakeAreaHandle(PickEdgeView(rx, ry)[0]);
        }
        EditPress(rx, ry, ButtonState(ButtonEditMesh));
        StartOrbitDrag(x, y);
    }
    if (InControlPanel(x, y)) {
        PanelMouseDown(static_cast<int16_t>(x - (Layout.ScreenWidth - PanelWidth)), y);
    }
    if (ProfileShown()) {
        const int px = x - (Layout.ScreenWidth - ProfileSize);
        const int py = y - (Layout.ScreenHeight - 500);
        if (px >= 0 && px < ProfileSize && py >= 0 && py < ProfileSize) {
            // The profile panel keeps the index of each drawn point in the
            // fourth byte of its marker pixels; lines and curve pick nothing.
            uint32_t index = 0;
            if (ProfilePointAt(px, py, index)) {
                StartProfilePointDrag(index);
            }
        } else {
            StartSegmentDrag();
        }
    }
}

void MouseMove(int16_t x, int16_t y) {
    if (Drags.OrbitDrag.Active != 0) {
        // As "cust" turns: a vertical drag about y, a horizontal one about x,
        // 4 pixels a step, from the angles the press found.
        TurnViewTo(Drags.OrbitDrag.AngleX + ((static_cast<int32_t>(x) - Drags.OrbitDrag.StartX) >> 2),
                   Drags.OrbitDrag.AngleY + ((static_cast<int32_t>(y) - Drags.OrbitDrag.StartY) >> 2));
    }
    if (Drags.PanDrag.Active != 0) {
        PanView(static_cast<int32_t>(x) - Drags.PanDrag.LastX, static_cast<int32_t>(y) - Drags.PanDrag.LastY);
        Drags.PanDrag.LastX = x;
        Drags.PanDrag.LastY = y;
    }
    if (ButtonState(ButtonRotary) == RotaryCust) {
        MoveCustDrag(PackMousePoint(x, y));
    }
    if (MeshEdit.MarkerDrag != 0) {
        MoveAreaCorner(static_cast<uint16_t>(ClampX(x - 1)), static_cast<uint16_t>(ClampY(y - 30)));
    }
    if (Drags.RightDragActive != 0) {
        // Anywhere on the screen, in every draw mode, beside any left drag.
        const TextureScrollStep step = RightDragStep(x, y);
        ScrollTexture(step.dx, step.dy);
    }
    if (MeshDragActive()) {
        MoveHeldMarkers(ScreenPoint16{static_cast<uint16_t>(ClampX(x)), static_cast<uint16_t>(ClampY(y - 30))});
    }
    const uint8_t object = ButtonState(ButtonCurrentObject);
    if (ProfileState.SegmentDrag == 1 && object >= 3 && object <= 5) {
        // The angles follow the absolute mouse position, 256 pixels a turn.
        TurnCurrentSegment(static_cast<uint32_t>(x), static_cast<uint32_t>(y - 100));
        RebuildSweptSurface();
    }
    // A point drag rebuilds only while a swept surface is selected ("cur
    // object" may have been changed by a key during the drag), and only
    // indices that name a point are stored.
    if (ProfileState.ProfilePointDrag == 1 && ProfileShown() && x >= Layout.ScreenWidth - ProfileSize && y >= Layout.ScreenHeight - 500) {
        const ProfilePoint point{static_cast<uint16_t>(x - (Layout.ScreenWidth - ProfileSize)),
                                 static_cast<uint16_t>(y - (Layout.ScreenHeight - 500))};
        MoveDraggedProfilePoint(point);
        RebuildSweptSurface();
    }
}

void LeftUp(int16_t x, int16_t y) {
    EndCustDrag();
    Drags.OrbitDrag.Active = 0;
    EndAreaHandleDrag();
    if (MeshDragActive()) {
        EditRelease(x, y - 30, ButtonState(ButtonEditMesh));
        ReleaseHeldMarkers();
    }
    EndProfileDrags();
    if (InControlPanel(x, y)) {
        PanelMouseUp(static_cast<int16_t>(x - (Layout.ScreenWidth - PanelWidth)), y);
    } else {
        PanelMouseUpOutside();
    }
}

// One zoom step per notch over the render area, as if "zoom in" (away from
// the user) or "zoom out" had been pressed, without touching their states.
void Wheel(int16_t notches, int16_t x, int16_t y) {
    if (!InRenderArea(x, y)) {
        return;
    }
    const int steps = notches < 0 ? -notches : notches;
    for (int i = 0; i < steps; ++i) {
        SetPendingAction(notches > 0 ? ActionZoomIn : ActionZoomOut);
        RunPendingAction();
    }
}

}  // namespace

TextureScrollStep RightDragStep(int16_t x, int16_t y) {
    const TextureScrollStep step{static_cast<int16_t>(static_cast<uint16_t>(Drags.RightDragLast) - static_cast<uint16_t>(x)),
                                 static_cast<int16_t>(static_cast<uint16_t>(Drags.RightDragLast >> 16) - static_cast<uint16_t>(y))};
    Drags.RightDragLast = PackMousePoint(x, y);
    return step;
}

void WindowProc(const PlatformMessage& message) {
    const int16_t x = message.X;
    const int16_t y = message.Y;
    if (!View.StartUpDone) {
        // No object, table or map exists yet: only quitting is possible.
        if ((message.Kind == MessageKind::KeyDown && message.Key == KeyEscape) || message.Kind == MessageKind::Destroy) {
            PlatformPostQuit(0);
        }
        RunPendingAction();
        return;
    }
    switch (message.Kind) {
        case MessageKind::KeyDown:
            KeyDown(message.Key);
            break;
        case MessageKind::LeftDown:
            LeftDown(x, y);
            break;
        case MessageKind::MouseMove:
            MouseMove(x, y);
            break;
        case MessageKind::LeftUp:
            LeftUp(x, y);
            break;
        case MessageKind::RightDown:
            Drags.RightDragActive = 1;
            Drags.RightDragLast = PackMousePoint(x, y);
            break;
        case MessageKind::RightUp:
            Drags.RightDragActive = 0;
            break;
        case MessageKind::MiddleDown:
            // A middle drag that begins on the render area moves the object.
            if (InRenderArea(x, y)) {
                Drags.PanDrag = PanDragRecord{1, x, y};
            }
            break;
        case MessageKind::MiddleUp:
            Drags.PanDrag.Active = 0;
            break;
        case MessageKind::Wheel:
            Wheel(static_cast<int16_t>(message.Key), x, y);
            break;
        case MessageKind::Destroy:
            PlatformPostQuit(0);
            break;
        case MessageKind::Resize:
            ResizeLayout(x, y);
            break;
        case MessageKind::DropFile:
            OpenObjectAtRunTime(PlatformDroppedFile());
            break;
        default:
            break;
    }
    RunPendingAction();
}

void ResetDrags() { Drags = DragsRecord{}; }

}  // namespace quorvane
