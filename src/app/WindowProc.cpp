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
constexpr uint16_t SecondCornerHandle = 0xFFFE;
constexpr uint16_t FirstCornerHandle = 0xFFFF;
constexpr uint32_t AxisPointBase = 253;  // profile indices 253 and 254 are the axis points

// The render area takes client points with 1 <= x <= RenderWidth and
// 30 <= y <= RenderHeight + 29.
bool InRenderArea(int x, int y) { return x >= 1 && x <= RenderWidth && y >= 30 && y <= RenderHeight + 29; }

// The control panel takes client points with x >= ScreenWidth - 400 and y <= 250.
bool InControlPanel(int x, int y) { return x >= ScreenWidth - PanelWidth && y <= PanelHeight; }

bool ProfileShown() { return ButtonState(ButtonCurrentObject) >= 3; }

int16_t ClampX(int x) { return static_cast<int16_t>(std::clamp<int>(x, MouseClampMin[0], MouseClampMax[0])); }
int16_t ClampY(int y) { return static_cast<int16_t>(std::clamp<int>(y, MouseClampMin[1], MouseClampMax[1])); }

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
        // Esc first closes the help; the next one quits.
        if (HelpVisible) {
            HelpVisible = false;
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
    if (ButtonState(ButtonRotary) == RotaryCust || ButtonState(ButtonEditMesh) != 0 || MarkerDrag != 0 ||
        ProfileShown()) {
        return;
    }
    OrbitDrag = OrbitDragRecord{1, x, y, AngleY, AngleX};
}

void LeftDown(int16_t x, int16_t y) {
    if (ButtonState(ButtonRotary) == RotaryCust) {
        // Wherever the press is; a press at column 0 leaves the low half 0,
        // which means "no drag".
        CustDragStart = PackMousePoint(x, y);
    }
    if (InRenderArea(x, y)) {
        const int rx = x - 1;
        const int ry = y - 30;
        if (ButtonState(ButtonSetArea) == 0) {  // "set t.area" is "on"
            const uint16_t handle = PickEdgeView(rx, ry)[0];
            if (handle == SecondCornerHandle) {
                MarkerDrag = 1;
            } else if (handle == FirstCornerHandle) {
                MarkerDrag = 2;
            }
        }
        EditPress(rx, ry, ButtonState(ButtonEditMesh));
        StartOrbitDrag(x, y);
    }
    if (InControlPanel(x, y)) {
        PanelMouseDown(static_cast<int16_t>(x - (ScreenWidth - PanelWidth)), y);
    }
    if (ProfileShown()) {
        const int px = x - (ScreenWidth - ProfileSize);
        const int py = y - (ScreenHeight - 500);
        if (px >= 0 && px < ProfileSize && py >= 0 && py < ProfileSize) {
            // The profile panel keeps the index of each drawn point in the
            // fourth byte of its marker pixels; lines and curve pick nothing.
            uint32_t index = 0;
            if (ProfilePointAt(px, py, index)) {
                ProfilePointIndex = index;
                ProfilePointDrag = 1;
            }
        } else {
            SegmentDrag = 1;
        }
    }
}

void MouseMove(int16_t x, int16_t y) {
    if (OrbitDrag.Active != 0) {
        // As "cust" turns: a vertical drag about y, a horizontal one about x,
        // 4 pixels a step, from the angles the press found.
        AngleY = (OrbitDrag.AngleY + ((static_cast<int32_t>(y) - OrbitDrag.StartY) >> 2)) & 255;
        AngleX = (OrbitDrag.AngleX + ((static_cast<int32_t>(x) - OrbitDrag.StartX) >> 2)) & 255;
    }
    if (PanDrag.Active != 0) {
        PanView(static_cast<int32_t>(x) - PanDrag.LastX, static_cast<int32_t>(y) - PanDrag.LastY);
        PanDrag.LastX = x;
        PanDrag.LastY = y;
    }
    if (ButtonState(ButtonRotary) == RotaryCust && (CustDragStart & 0xFFFF) != 0) {
        // Each half wraps modulo 65536 and is shifted without sign: 4 pixels per angle step.
        const uint32_t point = PackMousePoint(x, y);
        const uint32_t dx = ((point - CustDragStart) & 0xFFFF) >> 2;
        const uint32_t dy = (((point >> 16) - (CustDragStart >> 16)) & 0xFFFF) >> 2;
        CustDragDelta = dx | (dy << 16);
    }
    if (MarkerDrag != 0) {
        MoveAreaCorner(static_cast<uint16_t>(ClampX(x - 1)), static_cast<uint16_t>(ClampY(y - 30)));
    }
    if (RightDragActive != 0) {
        // Anywhere on the screen, in every draw mode, beside any left drag.
        const TextureScrollStep step = RightDragStep(x, y);
        ScrollTexture(step.dx, step.dy);
    }
    if (MeshDragActive()) {
        MeshDragPoint = ScreenPoint16{static_cast<uint16_t>(ClampX(x)), static_cast<uint16_t>(ClampY(y - 30))};
    }
    const uint8_t object = ButtonState(ButtonCurrentObject);
    if (SegmentDrag == 1 && object >= 3 && object <= 5) {
        // The angles follow the absolute mouse position, 256 pixels a turn.
        SegmentAngle& angles = SegmentAngles[CurrentSegment & 1];
        angles.TurnZ = static_cast<uint32_t>(x) & 255;
        angles.TurnY = static_cast<uint32_t>(y - 100) & 255;
        RebuildSweptSurface();
    }
    // A point drag rebuilds only while a swept surface is selected ("cur
    // object" may have been changed by a key during the drag), and only
    // indices that name a point are stored.
    if (ProfilePointDrag == 1 && ProfileShown() && x >= ScreenWidth - ProfileSize && y >= ScreenHeight - 500) {
        const ProfilePoint point{static_cast<uint16_t>(x - (ScreenWidth - ProfileSize)),
                                 static_cast<uint16_t>(y - (ScreenHeight - 500))};
        if (ProfilePointIndex < 8) {
            ProfilePoints[ProfilePointIndex] = point;
        } else if (ProfilePointIndex == AxisPointBase || ProfilePointIndex == AxisPointBase + 1) {
            AxisPoints[ProfilePointIndex - AxisPointBase] = point;
        }
        RebuildSweptSurface();
    }
}

void LeftUp(int16_t x, int16_t y) {
    CustDragStart &= 0xFFFF0000u;
    OrbitDrag.Active = 0;
    MarkerDrag = 0;
    if (MeshDragActive()) {
        EditRelease(x, y - 30, ButtonState(ButtonEditMesh));
        HeldVertex = 0;
        HeldFace[0] = HeldFace[1] = HeldFace[2] = 0;
        HeldEdge[0] = HeldEdge[1] = 0;
        MeshDragStart = ScreenPoint16{0, 0};
        MeshDragPoint = ScreenPoint16{0, 0};
    }
    SegmentDrag = 0;
    ProfilePointDrag = 0;
    if (InControlPanel(x, y)) {
        PanelMouseUp(static_cast<int16_t>(x - (ScreenWidth - PanelWidth)), y);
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
        PendingAction = notches > 0 ? ActionZoomIn : ActionZoomOut;
        RunPendingAction();
    }
}

}  // namespace

TextureScrollStep RightDragStep(int16_t x, int16_t y) {
    const TextureScrollStep step{static_cast<int16_t>(static_cast<uint16_t>(RightDragLast) - static_cast<uint16_t>(x)),
                                 static_cast<int16_t>(static_cast<uint16_t>(RightDragLast >> 16) - static_cast<uint16_t>(y))};
    RightDragLast = PackMousePoint(x, y);
    return step;
}

void WindowProc(const PlatformMessage& message) {
    const int16_t x = message.X;
    const int16_t y = message.Y;
    if (!StartUpDone) {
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
            RightDragActive = 1;
            RightDragLast = PackMousePoint(x, y);
            break;
        case MessageKind::RightUp:
            RightDragActive = 0;
            break;
        case MessageKind::MiddleDown:
            // A middle drag that begins on the render area moves the object.
            if (InRenderArea(x, y)) {
                PanDrag = PanDragRecord{1, x, y};
            }
            break;
        case MessageKind::MiddleUp:
            PanDrag.Active = 0;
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

}  // namespace quorvane
