#include "app/WindowProc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "panel/PanelFixture.h"
#include "mesh/SceneMesh.h"
#include "modelling/MeshEditing.h"
#include "modelling/ProfilePanel.h"
#include "modelling/Subdivision.h"
#include "panel/PanelDraw.h"

using namespace quorvane;

namespace {

// The 464 x 148 screen: render area 64 x 48 at client (0, 30), control panel
// from x = 64, profile panel at (64, -352).
constexpr int PanelX = 64;

void Send(MessageKind kind, int x, int y, uint16_t key = 0) {
    PlatformMessage m{};
    m.Kind = kind;
    m.Key = key;
    m.X = static_cast<int16_t>(x);
    m.Y = static_cast<int16_t>(y);
    WindowProc(m);
}
void Key(uint16_t key) { Send(MessageKind::KeyDown, 0, 0, key); }

bool QuitPosted() {
    PlatformMessage m{};
    return PlatformPeekMessage(m) && m.Kind == MessageKind::Quit && m.ExitCode == 0;
}

float Times(float zoom, float factor, int n) {
    for (int i = 0; i < n; ++i) {
        zoom = zoom * factor;
    }
    return zoom;
}

}  // namespace

TEST_F(PanelTest, SpaceAtTheLastModeGivesModeZeroAndBlackensTheStrip) {
    Buttons.PanelButtons[ButtonDrawMode].State = 14;
    ASSERT_EQ(Client(10, 10), ClientBackground);
    Key(KeySpace);
    EXPECT_EQ(DrawMode(), 0);
    EXPECT_EQ(Buttons.PendingAction, 0);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(Client(x, y), 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(Client(10, 30), ClientBackground);  // the render area is not touched
}

TEST_F(PanelTest, ZoomKeysMultiplyByTheSingleFloatFactors) {
    // Keypad + and F3 zoom in, one step per key-down, also when repeated.
    Key(KeyPadAdd);
    EXPECT_EQ(View.Zoom, 24.0f * 1.2000000477f);
    for (int i = 0; i < 3; ++i) {
        Key(0x72);
    }
    EXPECT_EQ(View.Zoom, Times(24, 1.2000000477f, 4));
    Key(0x73);  // F4
    EXPECT_EQ(View.Zoom, Times(Times(24, 1.2000000477f, 4), 0.8000000119f, 1));
    // The main keyboard's + and -, up arrow and no key at all do nothing.
    const float zoom = View.Zoom;
    Buttons.PanelButtons[ButtonRotary].State = 1;
    std::fill_n(Maps.PanelBitmap, PanelWidth * PanelHeight, 7u);
    for (const uint16_t key : {uint16_t{0xBB}, uint16_t{0xBD}, KeyUp, uint16_t{0}}) {
        Key(key);
        EXPECT_EQ(View.Zoom, zoom) << key;
        EXPECT_EQ(Buttons.PendingAction, 0) << key;
    }
    EXPECT_EQ(ButtonState(ButtonRotary), 1);
    EXPECT_EQ(ButtonState(ButtonZoomIn), 0);
    EXPECT_EQ(Maps.PanelBitmap[0], 7u) << "redrawn";
    EXPECT_FALSE(QuitPosted());
}

TEST_F(PanelTest, WheelZoomsOverTheRenderAreaOnly) {
    std::fill_n(Maps.PanelBitmap, PanelWidth * PanelHeight, 7u);
    Send(MessageKind::Wheel, 10, 40, 2);
    EXPECT_EQ(View.Zoom, Times(24, 1.2000000477f, 2));
    Send(MessageKind::Wheel, 10, 40, static_cast<uint16_t>(-1));
    EXPECT_EQ(View.Zoom, Times(Times(24, 1.2000000477f, 2), 0.8000000119f, 1));
    const float zoom = View.Zoom;
    Send(MessageKind::Wheel, PanelX + 10, 50, 1);  // over the control panel
    Send(MessageKind::Wheel, 10, 29, 1);           // over the strip
    EXPECT_EQ(View.Zoom, zoom);
    EXPECT_EQ(ButtonState(ButtonZoomIn), 0);
    EXPECT_EQ(ButtonState(ButtonZoomOut), 0);
    EXPECT_EQ(Maps.PanelBitmap[0], 7u) << "redrawn";
}

TEST_F(PanelTest, ZoomStopsAtItsLimitsByEveryWayIn) {
    // 1/64 to 4096 times the start zoom of 24: the last step that stays in
    // the range is taken, every further one is not, and the other direction
    // still works from there.
    const float top = Times(24, 1.2000000477f, 45);
    ASSERT_LE(top, 24.0f * 4096);
    ASSERT_GT(top * 1.2000000477f, 24.0f * 4096);
    const float bottom = Times(24, 0.8000000119f, 18);
    ASSERT_GE(bottom, 24.0f / 64);
    ASSERT_LT(bottom * 0.8000000119f, 24.0f / 64);
    const struct {
        const char* way;
        std::function<void()> in, out;
    } ways[] = {
        {"F3 / F4", [] { Key(0x72); }, [] { Key(0x73); }},
        {"keypad", [] { Key(KeyPadAdd); }, [] { Key(KeyPadSubtract); }},
        {"wheel", [] { Send(MessageKind::Wheel, 10, 40, 7); },
         [] { Send(MessageKind::Wheel, 10, 40, static_cast<uint16_t>(-7)); }},
    };
    for (const auto& way : ways) {
        View.Zoom = 24;
        for (int i = 0; i < 60; ++i) way.in();
        EXPECT_EQ(View.Zoom, top) << way.way;
        View.Zoom = 24;
        for (int i = 0; i < 60; ++i) way.out();
        EXPECT_EQ(View.Zoom, bottom) << way.way;
        way.in();
        EXPECT_GT(View.Zoom, bottom) << way.way;
    }
    // A wheel of the most notches at once ends at the limit as well.
    View.Zoom = 24;
    Send(MessageKind::Wheel, 10, 40, 32767);
    EXPECT_EQ(View.Zoom, top);
}

TEST_F(PanelTest, ClicksActivateOnTheReleaseOverThePressedButton) {
    // Press on "zoom in", release over "zoom out": nothing; a later release
    // over "zoom in" without a press: nothing.
    Send(MessageKind::LeftDown, PanelX + 10, 50);
    Send(MessageKind::LeftUp, PanelX + 10, 70);
    Send(MessageKind::LeftUp, PanelX + 10, 50);
    EXPECT_EQ(View.Zoom, 24.0f);
    // A press on the button and a release outside the panel: nothing.
    Send(MessageKind::LeftDown, PanelX + 10, 50);
    Send(MessageKind::LeftUp, 10, 40);
    Send(MessageKind::LeftUp, PanelX + 10, 50);
    EXPECT_EQ(View.Zoom, 24.0f);
    // Press and release on it: once.
    Send(MessageKind::LeftDown, PanelX + 10, 50);
    Send(MessageKind::LeftUp, PanelX + 80, 42);
    EXPECT_EQ(View.Zoom, 24.0f * 1.2000000477f);
    EXPECT_EQ(ButtonState(ButtonZoomIn), 1);
    // A release above the button hits nothing.
    Send(MessageKind::LeftDown, PanelX + 10, 50);
    Send(MessageKind::LeftUp, PanelX + 10, -1);
    EXPECT_EQ(ButtonState(ButtonZoomIn), 1);
}

TEST_F(PanelTest, EscAndCloseQuit) {
    Key(KeyEscape);
    EXPECT_TRUE(QuitPosted());
    Send(MessageKind::Destroy, 0, 0);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(PanelTest, NothingButQuittingBeforeStartUpHasFinished) {
    View.StartUpDone = false;
    Key(KeySpace);
    Key(0x72);
    Send(MessageKind::LeftDown, PanelX + 10, 50);
    Send(MessageKind::LeftUp, PanelX + 10, 50);
    Send(MessageKind::Wheel, 10, 40, 1);
    EXPECT_EQ(DrawMode(), 9);
    EXPECT_EQ(ButtonState(ButtonZoomIn), 0);
    EXPECT_EQ(View.Zoom, 24.0f);
    EXPECT_EQ(Buttons.PendingAction, 0);
    EXPECT_FALSE(QuitPosted());
    Key(KeyEscape);
    EXPECT_TRUE(QuitPosted());
    Send(MessageKind::Destroy, 0, 0);
    EXPECT_TRUE(QuitPosted());
}

TEST_F(PanelTest, CustRotationFollowsTheDrag) {
    for (int i = 0; i < 3; ++i) {
        Key(0x7B);  // F12 to "cust"
    }
    ASSERT_EQ(ButtonState(ButtonRotary), 3);
    Send(MessageKind::LeftDown, 10, 40);
    EXPECT_EQ(View.CustDragStart, 10u | 40u << 16);
    Send(MessageKind::MouseMove, 13, 40);
    EXPECT_EQ(View.CustDragDelta, 0u);  // 4 pixels per step
    Send(MessageKind::MouseMove, 30, 36);
    // x: 20 / 4 = 5; y: -4 wraps to 65532, / 4 = 16383.
    EXPECT_EQ(View.CustDragDelta, 5u | 16383u << 16);
    AdvanceRotation();
    EXPECT_EQ(View.AngleX, 5);
    EXPECT_EQ(View.AngleY, 255);
    // The release ends the drag: later moves leave the offset alone.
    Send(MessageKind::LeftUp, 30, 36);
    EXPECT_EQ(View.CustDragStart & 0xFFFF, 0u);
    Send(MessageKind::MouseMove, 100, 100);
    EXPECT_EQ(View.CustDragDelta, 5u | 16383u << 16);
    // A press at column 0 does not start a drag.
    Send(MessageKind::LeftDown, 0, 40);
    Send(MessageKind::MouseMove, 50, 60);
    EXPECT_EQ(View.CustDragDelta, 5u | 16383u << 16);
    Send(MessageKind::LeftUp, 50, 60);
    // In the other rotary modes a press starts no drag at all.
    Key(0x7B);
    View.CustDragStart = 0;
    Send(MessageKind::LeftDown, 10, 40);
    EXPECT_EQ(View.CustDragStart, 0u);
}

TEST_F(PanelTest, LeftDragOnTheRenderAreaTurnsTheObject) {
    // As "cust" turns, from the angles the press found: a vertical drag
    // about y, a horizontal one about x, 4 pixels a step (floor).
    View.AngleY = 250;
    View.AngleX = 3;
    Send(MessageKind::LeftDown, 10, 40);
    EXPECT_TRUE(OrbitDragActive());
    Send(MessageKind::MouseMove, 19, 64);  // dx 9, dy 24
    EXPECT_EQ(View.AngleY, (250 + 6) & 255);
    EXPECT_EQ(View.AngleX, 3 + 2);
    Send(MessageKind::MouseMove, 5, 30);  // dx -5, dy -10
    EXPECT_EQ(View.AngleY, 250 - 3);
    EXPECT_EQ(View.AngleX, 3 - 2);
    // The spin waits while the drag turns the object.
    AdvanceRotation();
    EXPECT_EQ(View.AngleY, 247);
    Send(MessageKind::LeftUp, 5, 30);
    EXPECT_FALSE(OrbitDragActive());
    Send(MessageKind::MouseMove, 60, 70);
    EXPECT_EQ(View.AngleY, 247);
    AdvanceRotation();
    EXPECT_EQ(View.AngleY, 248);

    // Other drags take the press: a press off the render area, "cust", an
    // edit mode, a subdivision handle, the profile gestures of a swept surface.
    const std::vector<std::function<void()>> takers = {
        [] {},
        [] { Buttons.PanelButtons[ButtonRotary].State = 3; },
        [] { Buttons.PanelButtons[ButtonEditMesh].State = 1; },
        [] {
            Buttons.PanelButtons[ButtonSetArea].State = 0;
            PickEdgeView(9, 9)[0] = AreaCorner2Handle;
        },
        [] { Buttons.PanelButtons[ButtonCurrentObject].State = 3; },
    };
    for (size_t i = 0; i < takers.size(); ++i) {
        ResetPanelButtons();
        takers[i]();
        const int x = i == 0 ? PanelX + 300 : 10;  // off the panel's buttons
        Send(MessageKind::LeftDown, x, 39);
        EXPECT_FALSE(OrbitDragActive()) << i;
        Send(MessageKind::LeftUp, x, 39);
    }
}

TEST_F(PanelTest, MiddleDragMovesTheObjectAndHomeGoesBackToTheStartView) {
    ApplyViewPan();
    EXPECT_EQ(Layout.ScreenCentre[0], 32);
    EXPECT_EQ(Layout.ScreenCentre[1], 24);
    Send(MessageKind::MiddleDown, 10, 40);
    Send(MessageKind::MouseMove, 15, 37);
    Send(MessageKind::MouseMove, 300, -10);  // anywhere once it has begun
    EXPECT_EQ(View.ViewPan.X, 290);
    EXPECT_EQ(View.ViewPan.Y, -50);
    EXPECT_EQ(Layout.ScreenCentre[0], 32 + 290);
    EXPECT_EQ(Layout.ScreenCentre[1], 24 - 50);
    Send(MessageKind::MiddleUp, 300, -10);
    Send(MessageKind::MouseMove, 0, 0);
    EXPECT_EQ(View.ViewPan.X, 290);
    // A middle press off the render area moves nothing.
    Send(MessageKind::MiddleDown, PanelX + 10, 40);
    Send(MessageKind::MouseMove, PanelX + 20, 40);
    Send(MessageKind::MiddleUp, PanelX + 20, 40);
    EXPECT_EQ(View.ViewPan.X, 290);

    // Home: the start view's zoom, the angles 0 (the "cust" offset too),
    // no pan; no button changes.
    View.AngleY = 5;
    View.AngleX = 6;
    View.AngleZ = 7;
    View.CustDragDelta = 0x00030004;
    View.Zoom = 99;
    Key(KeyHome);
    EXPECT_EQ(View.AngleY, 0);
    EXPECT_EQ(View.AngleX, 0);
    EXPECT_EQ(View.AngleZ, 0);
    EXPECT_EQ(View.CustDragDelta, 0u);
    EXPECT_EQ(View.Zoom, StartViewZoom());
    EXPECT_EQ(View.ViewPan.X, 0);
    EXPECT_EQ(View.ViewPan.Y, 0);
    EXPECT_EQ(Layout.ScreenCentre[0], 32);
    EXPECT_EQ(Buttons.PendingAction, 0);
}

TEST_F(PanelTest, RightDragScrollsBesideALeftDrag) {
    Buttons.PanelButtons[ButtonRotary].State = 3;
    Send(MessageKind::RightDown, 20, 40);
    EXPECT_EQ(Drags.RightDragActive, 1);
    EXPECT_EQ(Drags.RightDragLast, 20u | 40u << 16);
    Send(MessageKind::LeftDown, 30, 40);
    Send(MessageKind::MouseMove, 25, 50);
    EXPECT_EQ(Drags.RightDragLast, 25u | 50u << 16);
    EXPECT_EQ(View.CustDragDelta, 65531u / 4 | (10u / 4) << 16);
    Send(MessageKind::LeftUp, 25, 50);
    Send(MessageKind::MouseMove, 400, -20);  // anywhere on the screen
    EXPECT_EQ(Drags.RightDragLast, PackMousePoint(400, -20));
    Send(MessageKind::RightUp, 400, -20);
    EXPECT_EQ(Drags.RightDragActive, 0);
    Send(MessageKind::MouseMove, 1, 1);
    EXPECT_EQ(Drags.RightDragLast, PackMousePoint(400, -20));
}

TEST_F(PanelTest, RightDragStepIsTheLastPointMinusTheNewOne) {
    const struct {
        int16_t LastX, LastY, X, Y, Dx, Dy;
    } cases[] = {
        {20, 40, 25, 50, -5, -10},
        {-5, 3, 10, -2, -15, 5},
        {-32768, 0, 1, 0, 32767, 0},  // each half wraps as a signed 16-bit number
        {7, 7, 7, 7, 0, 0},
    };
    for (const auto& c : cases) {
        Drags.RightDragLast = PackMousePoint(c.LastX, c.LastY);
        const TextureScrollStep step = RightDragStep(c.X, c.Y);
        EXPECT_EQ(step.dx, c.Dx);
        EXPECT_EQ(step.dy, c.Dy);
        EXPECT_EQ(Drags.RightDragLast, PackMousePoint(c.X, c.Y));
    }
}

TEST_F(PanelTest, AreaHandlesAreTakenFromThePickBufferWhenSetAreaIsOn) {
    PickEdgeView(9, 9)[0] = AreaCorner2Handle;
    PickEdgeView(20, 20)[0] = AreaCorner1Handle;
    Send(MessageKind::LeftDown, 10, 39);  // "set t.area" starts at "off"
    EXPECT_EQ(MeshEdit.MarkerDrag, 0);
    Send(MessageKind::LeftUp, 10, 39);
    Buttons.PanelButtons[ButtonSetArea].State = 0;
    Send(MessageKind::LeftDown, 10, 39);
    EXPECT_EQ(MeshEdit.MarkerDrag, 1);
    Send(MessageKind::LeftUp, 10, 39);
    EXPECT_EQ(MeshEdit.MarkerDrag, 0);
    Send(MessageKind::LeftDown, 21, 50);
    EXPECT_EQ(MeshEdit.MarkerDrag, 2);
    Send(MessageKind::LeftUp, 21, 50);
    Send(MessageKind::LeftDown, 12, 39);
    EXPECT_EQ(MeshEdit.MarkerDrag, 0);
}

TEST_F(PanelTest, MeshDragPointIsClampedAndClearedOnRelease) {
    MeshEdit.HeldVertex = 3;
    Send(MessageKind::MouseMove, 100, 10);
    EXPECT_EQ(MeshEdit.MeshDragPoint.x, 58);  // RenderWidth - 6
    EXPECT_EQ(MeshEdit.MeshDragPoint.y, 6);
    Send(MessageKind::MouseMove, 20, 50);
    EXPECT_EQ(MeshEdit.MeshDragPoint.x, 20);  // x as it is, y - 30
    EXPECT_EQ(MeshEdit.MeshDragPoint.y, 20);
    Send(MessageKind::LeftUp, 20, 50);
    EXPECT_EQ(MeshEdit.HeldVertex, 0);
    EXPECT_EQ(MeshEdit.MeshDragPoint.x, 0);
    EXPECT_EQ(MeshEdit.MeshDragPoint.y, 0);
    // Without a held element the point stays.
    Send(MessageKind::MouseMove, 30, 50);
    EXPECT_EQ(MeshEdit.MeshDragPoint.x, 0);
}

TEST_F(PanelTest, SegmentDragTurnsTheCurrentSegment) {
    for (int i = 0; i < 3; ++i) {
        Key(0x71);  // F2 to "r.s."
    }
    ASSERT_EQ(ButtonState(ButtonCurrentObject), 3);
    // A press outside the profile panel and a release without a move change nothing.
    Send(MessageKind::LeftDown, 10, 60);
    EXPECT_EQ(ProfileState.SegmentDrag, 1);
    Send(MessageKind::LeftUp, 10, 60);
    EXPECT_EQ(ProfileState.SegmentAngles[0].TurnZ, 0u);
    Send(MessageKind::LeftDown, 10, 60);
    Send(MessageKind::MouseMove, 300, 100);
    EXPECT_EQ(ProfileState.SegmentAngles[0].TurnZ, 44u);
    EXPECT_EQ(ProfileState.SegmentAngles[0].TurnY, 0u);
    Send(MessageKind::MouseMove, -1, 99);
    EXPECT_EQ(ProfileState.SegmentAngles[0].TurnZ, 255u);
    EXPECT_EQ(ProfileState.SegmentAngles[0].TurnY, 255u);
    Send(MessageKind::LeftUp, -1, 99);
    EXPECT_EQ(ProfileState.SegmentDrag, 0);
    // "cur.segm." switches the segment the drag turns.
    Key(0x78);  // F9
    EXPECT_EQ(ProfileState.CurrentSegment, 1);
    Send(MessageKind::LeftDown, 10, 60);
    Send(MessageKind::MouseMove, 301, 101);
    EXPECT_EQ(ProfileState.SegmentAngles[1].TurnZ, 45u);
    EXPECT_EQ(ProfileState.SegmentAngles[1].TurnY, 1u);
    EXPECT_EQ(ProfileState.SegmentAngles[0].TurnZ, 255u);
    Send(MessageKind::LeftUp, 301, 101);
}

TEST_F(PanelTest, SegmentOnlySwitchesWhileASweptSurfaceIsSelected) {
    Key(0x78);
    EXPECT_EQ(ProfileState.CurrentSegment, 0);
    Send(MessageKind::LeftDown, 10, 60);
    EXPECT_EQ(ProfileState.SegmentDrag, 0);
}

TEST_F(PanelTest, ProfilePointDragStoresThePickedPoint) {
    for (int i = 0; i < 3; ++i) {
        Key(0x71);  // F2 to "r.s."
    }
    // Client (64 + 5, 10) is profile pixel (5, 362). Every rebuild redraws the
    // profile, so the picked pixels are put in before each press.
    auto plant = [] {
        std::fill_n(Maps.ProfileBitmap, ProfileSize * ProfileSize, 0xFF1F1F1Fu);
        Maps.ProfileBitmap[362 * ProfileSize + 5] = 5u << 24 | 0x00FF0000;
        Maps.ProfileBitmap[363 * ProfileSize + 5] = 254u << 24 | 0x0000FFFF;
        Maps.ProfileBitmap[364 * ProfileSize + 5] = 100u << 24;  // an index no drawing makes
    };
    plant();
    Send(MessageKind::LeftDown, PanelX + 6, 10);  // the dark background
    EXPECT_EQ(ProfileState.ProfilePointDrag, 0u);
    EXPECT_EQ(ProfileState.SegmentDrag, 0);
    Send(MessageKind::LeftUp, PanelX + 6, 10);

    plant();
    Send(MessageKind::LeftDown, PanelX + 5, 10);
    EXPECT_EQ(ProfileState.ProfilePointDrag, 1u);
    EXPECT_EQ(ProfileState.ProfilePointIndex, 5u);
    Send(MessageKind::MouseMove, PanelX + 100, 20);
    EXPECT_EQ(ProfileState.ProfilePoints[5].x, 100);
    EXPECT_EQ(ProfileState.ProfilePoints[5].y, 372);
    Send(MessageKind::MouseMove, PanelX - 1, 20);  // left of the panel: ignored
    EXPECT_EQ(ProfileState.ProfilePoints[5].x, 100);
    Send(MessageKind::LeftUp, PanelX + 100, 20);
    Send(MessageKind::MouseMove, PanelX + 120, 20);
    EXPECT_EQ(ProfileState.ProfilePoints[5].x, 100);

    plant();
    Send(MessageKind::LeftDown, PanelX + 5, 11);
    Send(MessageKind::MouseMove, PanelX + 50, 40);
    EXPECT_EQ(ProfileState.AxisPoints[1].x, 50);
    EXPECT_EQ(ProfileState.AxisPoints[1].y, 392);
    Send(MessageKind::LeftUp, PanelX + 50, 40);

    const ProfilePoint axis = ProfileState.AxisPoints[1];
    plant();
    Send(MessageKind::LeftDown, PanelX + 5, 12);  // not a marker pixel: picks nothing
    EXPECT_EQ(ProfileState.ProfilePointDrag, 0u);
    Send(MessageKind::MouseMove, PanelX + 60, 40);
    EXPECT_EQ(ProfileState.AxisPoints[1].x, axis.x);
    Send(MessageKind::LeftUp, PanelX + 60, 40);
}

TEST_F(PanelTest, ColourAndFactorActionsSetTheirValues) {
    Key('C');
    EXPECT_EQ(Displacement.TexKeyColour, 0u);
    Key('C');
    EXPECT_EQ(Displacement.TexKeyColour, 0x00FFFFFFu);
    const int32_t factors[] = {8000, 10000, 15000, 6800, 8000};
    for (const int32_t factor : factors) {
        Key('F');
        EXPECT_EQ(Displacement.DisplaceFactor, factor);
    }
}

TEST_F(PanelTest, TriangulationIsLimitedTo16000VerticesAndFaces) {
    for (const uint16_t vertices : {uint16_t{16001}, uint16_t{16000}}) {
        SceneMesh.VertexCount = vertices;
        SceneMesh.FaceCount = 1;
        AllocateMesh();
        SceneMesh.Vertices[1] = Vec3{1, 0, 0};
        SceneMesh.Vertices[2] = Vec3{0, 1, 0};
        SceneMesh.Faces[0] = Face{{0, 1, 2}};
        SceneMesh.VertexNormals[0] = Vec3{7, 7, 7};
        Key('T');
        const Vec3 normal = SceneMesh.VertexNormals[0];
        const bool untouched = normal.x == 7 && normal.y == 7 && normal.z == 7;
        EXPECT_EQ(untouched, vertices > 16000) << vertices;
        EXPECT_EQ(SceneMesh.VertexCount >= vertices, true);
    }
}
