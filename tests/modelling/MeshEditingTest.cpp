/*
 * Checks mesh editing in the picture: which pixels a marker covers, what value it leaves for
 * picking, and how a press, a drag and a release turn that value into new vertex positions. The
 * overlay writes each marker to the frame and to the pick buffer, a press reads the pick buffer
 * under the pointer to learn what is held, and a release stores the shifted screen positions back
 * into model space. All of this works on global state, so the fixture sets it up anew for each
 * test. A drag test has to keep the order mesh, positions, mode, frame, press, drag point, frame,
 * release, because a press can find just what the last frame drew.
 */
#include "modelling/MeshEditing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"
#include "render/Lines.h"
#include "render/RenderFrame.h"

namespace quorvane {
namespace {

// The two-value pick view's pair (p, q) as EdgeValue reads it.
constexpr uint64_t Pair(uint32_t p, uint32_t q) { return p + (uint64_t{q} << 32); }


// These sizes are used directly as buffer strides and limits in the tests, so they have to agree
// with what CreateRenderBuffers(464, 148) lays out; SetUp asserts that they do.
constexpr int W = 64;  // the render area of a 464 x 148 screen
constexpr int H = 48;
// Marks a model-space vertex that no release has written. The drags here store screen positions
// less the centre, far smaller than these values, so a stray store can't go unnoticed.
constexpr Vec3 Untouched = {100.0f, 200.0f, 300.0f};

// The tests share one global mesh, one pair of buffers and one edit state. Setup resets the
// buttons and the edit state, and teardown releases the mesh, so nothing held or switched on in
// one test reaches the next.
class MeshEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test indexes buffers
        // whose size is wrong.
        ASSERT_TRUE(CreateRenderBuffers(464, 148));
        ASSERT_EQ(Layout.RenderWidth, W);
        ASSERT_EQ(Layout.RenderHeight, H);
        ResetPanelButtons();
        ResetMeshEditing();
        // With the identity view a release stores simply the screen position less the centre,
        // which lets the tests write their expected values by hand.
        RenderState.ViewMatrix = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    }
    // Runs after tests that made no mesh or freed theirs already, so FreeMesh has to accept being
    // called with nothing allocated.
    void TearDown() override { FreeMesh(); }

    // A mesh of `count` vertices, all off screen until placed, and the given
    // faces; every model-space vertex starts at Untouched.
    void MakeMesh(uint32_t count, const std::vector<Face>& faces) {
        // AllocateMesh takes no arguments, so both counts have to be in place before the call.
        SceneMesh.VertexCount = count;
        SceneMesh.FaceCount = static_cast<uint32_t>(faces.size());
        AllocateMesh();
        for (uint32_t i = 0; i < count; ++i) {
            SceneMesh.Vertices[i] = Untouched;
            // At -50 a marker falls outside the picture, so vertices that a test doesn't place add
            // no vertex markers to the pick buffer.
            SceneMesh.ScreenVertices[i] = {-50.0f, -50.0f, 0.0f};
        }
        for (size_t f = 0; f < faces.size(); ++f) SceneMesh.Faces[f] = faces[f];
    }
    // Sets the screen position alone; the model-space vertex keeps its value until a release
    // stores it. The z given here comes back as the stored z.
    static void Place(uint32_t vertex, float x, float y, float z = 0.0f) {
        SceneMesh.ScreenVertices[vertex] = {x, y, z};
    }
    // The mode lives in the panel button's state, and the tests hand it on through
    // ButtonState(ButtonEditMesh), so this one write changes what the overlay, a press and a
    // release do.
    static void SetMode(EditMode mode) { Buttons.PanelButtons[ButtonEditMesh].State = mode; }
    // What the next frame does: RenderFrame shifts the held vertices by the
    // drag, then the frame loop rebuilds the markers.
    static void NextFrame(const std::vector<uint32_t>& heldVertices) {
        // The shift is the whole distance from the start of the drag, not the step since the last
        // frame. Calling this twice during one drag without placing the vertices again would add
        // it twice. The list holds plain vertex indices, not the index + 1 that HeldVertex stores.
        const float dx = static_cast<float>(MeshEdit.MeshDragPoint.x - MeshEdit.MeshDragStart.x);
        const float dy = static_cast<float>(MeshEdit.MeshDragPoint.y - MeshEdit.MeshDragStart.y);
        for (uint32_t v : heldVertices) {
            SceneMesh.ScreenVertices[v].x += dx;
            SceneMesh.ScreenVertices[v].y += dy;
        }
        // Without the clear, markers from the previous frame could still be picked at their old
        // places. The frame image is not cleared here, so after a drag the tests look at the pick
        // values rather than the colours.
        ClearPickBuffer();
        DrawEditOverlay(ButtonState(ButtonEditMesh));
    }
    // Joins the two 32-bit words of the pixel with the first one low, the same layout Pair builds,
    // so an edge and its reverse compare as different values.
    static uint64_t EdgeValue(int x, int y) {
        const uint32_t* pick = PickEdgeView(x, y);
        return pick[0] + (uint64_t{pick[1]} << 32);
    }
    // Tells whether anything was drawn, provided the caller zeroed both buffers beforehand; a
    // background colour in the frame counts as drawn.
    static bool BuffersBlank() {
        for (int i = 0; i < W * H; ++i) {
            if (Layout.FrameBuffer[i] != 0) return false;
        }
        for (size_t i = 0; i < W * H * PickBytesPerPixel; ++i) {
            if (Layout.PickBuffer[i] != 0) return false;
        }
        return true;
    }
    // Compares exactly, without a tolerance. The hand-written expectations are small whole
    // numbers, which floats hold exactly.
    static void ExpectVertex(uint32_t vertex, Vec3 expected) {
        const Vec3 v = SceneMesh.Vertices[vertex];
        EXPECT_EQ(v.x, expected.x) << "vertex " << vertex;
        EXPECT_EQ(v.y, expected.y) << "vertex " << vertex;
        EXPECT_EQ(v.z, expected.z) << "vertex " << vertex;
    }
};

// A marker is drawn when both rounded coordinates are at least 5 and below the smaller of the
// caller's limit and the render area less 4. So 4.51 rounds to 5 and is drawn, while 4.5 rounds to
// the even 4 and is dropped.
TEST_F(MeshEditingTest, MarkerCoversSixBySixAtTheRoundedPointInsideTheLimits) {
    // NaN, the infinities and 3e9 have no int value, and converting them would be undefined
    // behaviour, so DrawMarker has to turn them away without drawing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, y;
        int limitX, limitY;
        bool drawn;
        int centreX, centreY;
    } cases[] = {
        {10.5f, 20.5f, W - 4, H - 4, true, 10, 20},   // ties to even
        {11.5f, 19.5f, W - 4, H - 4, true, 12, 20},
        {4.5f, 20.0f, W - 4, H - 4, false, 0, 0},     // rounds to 4
        {4.51f, 5.0f, W - 4, H - 4, true, 5, 5},
        {20.0f, 4.49f, W - 4, H - 4, false, 0, 0},
        {59.0f, 43.0f, W - 4, H - 4, true, 59, 43},   // last allowed
        {60.0f, 20.0f, W - 4, H - 4, false, 0, 0},
        {20.0f, 44.0f, W - 4, H - 4, false, 0, 0},
        {19.0f, 20.0f, 20, 30, true, 19, 20},         // the caller's limits
        {20.0f, 20.0f, 20, 30, false, 0, 0},
        {20.0f, 30.0f, 20, 30, false, 0, 0},
        {60.0f, 20.0f, 1000, 1000, false, 0, 0},      // never past the render area
        {nan, 20.0f, W - 4, H - 4, false, 0, 0},
        {20.0f, nan, W - 4, H - 4, false, 0, 0},
        {inf, 20.0f, W - 4, H - 4, false, 0, 0},
        {-inf, 20.0f, W - 4, H - 4, false, 0, 0},
        {3e9f, 20.0f, 1000, 1000, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "marker at " << c.x << ", " << c.y);
        std::memset(Layout.FrameBuffer, 0, W * H * 4);
        ClearPickBuffer();
        // Both halves of the value are non-zero, so a marker that wrote just one of the two words
        // would fail the comparison.
        DrawMarker(c.x, c.y, Pair(3, 9), c.limitX, c.limitY);
        if (!c.drawn) {
            EXPECT_TRUE(BuffersBlank());
            continue;
        }
        int covered = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // The square reaches one pixel further left and up than right and down: a centre
                // of 10 covers 7 to 12.
                const bool inside = x >= c.centreX - 3 && x <= c.centreX + 2 && y >= c.centreY - 3 &&
                                    y <= c.centreY + 2;
                ASSERT_EQ(Layout.FrameBuffer[y * W + x], inside ? MarkerColour : 0u) << x << ", " << y;
                ASSERT_EQ(EdgeValue(x, y), inside ? Pair(3, 9) : 0u) << x << ", " << y;
                covered += inside;
            }
        }
        // The count makes sure the expected square lay wholly inside the picture; a clipped one
        // would hold fewer than 6 x 6 = 36 pixels.
        EXPECT_EQ(covered, 36);
    }
}

TEST_F(MeshEditingTest, OverlayInTwoBandsIsTheWholeOverlay) {
    // Markers of every mode, many across the middle row and at the borders,
    // overlapping in stored order: the two halves drawn as the frame loop's
    // band workers draw them leave the same image and pick buffer.
    std::vector<Face> faces;
    // The multipliers scatter the corners, and the remainder by 60 keeps them inside the vertex
    // count: face 0 is (0, 3, 5) and face 1 is (1, 10, 18).
    for (uint16_t f = 0; f < 41; ++f) faces.push_back(Face{{f, uint16_t((f * 7 + 3) % 60), uint16_t((f * 13 + 5) % 60)}});
    MakeMesh(60, faces);
    // x runs from -3 to 66, past both side borders, and y stays between 18 and 32, around the
    // split at row 24. Vertex 1, for example, lands at (34, 29.5).
    for (uint32_t i = 0; i < 60; ++i) Place(i, float((i * 37) % 70) - 3.0f, float(18 + (i * 11) % 14) + 0.5f * (i % 3));
    // Corners without a position: their edges and faces get no marker, the
    // face's other edge still does, whichever band it falls in.
    for (uint32_t i = 5; i < 60; i += 11) Place(i, float(i), std::nanf(""));
    Place(49, 20.0f, 19.0f);  // face 40: the c-a midpoint at (10.5, 23) reaches the lower band
    // Vertex 5 has no position, so (2, 49) is the one edge of this face that gets a marker. Vertex
    // 2 is at (1, 27), and the marker at row 23 covers rows 20 to 25, on both sides of the split.
    SceneMesh.Faces[40] = Face{{2, 5, 49}};
    const size_t pickBytes = size_t(W) * H * PickBytesPerPixel;
    for (EditMode mode : {EditModeVertex, EditModeFace, EditModeEdge}) {
        SetMode(mode);
        // A non-zero background shows whether the overlay leaves the pixels outside its markers
        // alone.
        std::fill(Layout.FrameBuffer, Layout.FrameBuffer + W * H, 0x00102030u);
        // Filling with a non-zero byte first means that a pixel the clear misses differs from a
        // cleared one in the comparisons below.
        std::memset(Layout.PickBuffer, 0x5A, pickBytes);
        ClearPickBuffer();
        DrawEditOverlay(ButtonState(ButtonEditMesh));
        const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + W * H);
        const std::vector<uint8_t> picks(Layout.PickBuffer, Layout.PickBuffer + pickBytes);
        std::fill(Layout.FrameBuffer, Layout.FrameBuffer + W * H, 0x00102030u);
        std::memset(Layout.PickBuffer, 0x5A, pickBytes);
        ClearPickBufferPart(1);
        ClearPickBufferPart(0);
        // The lower band goes first, against the order of the rows, since workers may finish in
        // any order. Each band has to keep to its own rows, even for a marker that spans the
        // split.
        DrawEditOverlayRows({H / 2, H}, ButtonState(ButtonEditMesh));
        DrawEditOverlayRows({0, H / 2}, ButtonState(ButtonEditMesh));
        EXPECT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + W * H)) << mode;
        EXPECT_EQ(picks, std::vector<uint8_t>(Layout.PickBuffer, Layout.PickBuffer + pickBytes)) << mode;
        // Without this the comparisons would also hold if neither way of drawing had drawn
        // anything.
        EXPECT_NE(frame, std::vector<uint32_t>(W * H, 0x00102030u)) << mode;
        // Each worker's one job (its share of the clear, then its rows), the
        // lower band first: no byte of the buffer is left uncleared.
        std::fill(Layout.FrameBuffer, Layout.FrameBuffer + W * H, 0x00102030u);
        std::memset(Layout.PickBuffer, 0x5A, pickBytes);
        DrawEditOverlayShare(1, 2, ButtonState(ButtonEditMesh));
        DrawEditOverlayShare(0, 2, ButtonState(ButtonEditMesh));
        EXPECT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + W * H)) << mode;
        EXPECT_EQ(picks, std::vector<uint8_t>(Layout.PickBuffer, Layout.PickBuffer + pickBytes)) << mode;
    }
}

TEST_F(MeshEditingTest, EdgeOverlayIsEveryEdgeMarkerInStoredOrder) {
    // Strips and fans (neighbouring faces share an edge, either way round),
    // repeated and degenerate faces, different edges with one rounded
    // centre, corners without a position or beyond the vertex count: the
    // overlay leaves what drawing every edge's marker in stored order leaves,
    // whole and in two bands.
    std::vector<Face> faces;
    // Every second triangle is turned so that neighbours run along their shared edge in opposite
    // directions: (0, 1, 2) has the edge (1, 2) and (1, 3, 2) has (2, 1). Both markers have the
    // same centre but different values, so the later face must be the one that shows.
    for (uint16_t i = 0; i + 2 < 30; ++i) {
        faces.push_back(i % 2 ? Face{{i, uint16_t(i + 2), uint16_t(i + 1)}} : Face{{i, uint16_t(i + 1), uint16_t(i + 2)}});
    }
    // A fan around vertex 30, from (30, 31, 32) to (30, 40, 41), in which neighbours share a
    // spoke.
    for (uint16_t i = 1; i + 1 < 12; ++i) faces.push_back(Face{{30, uint16_t(30 + i), uint16_t(31 + i)}});
    faces.push_back(Face{{3, 4, 5}});
    faces.push_back(Face{{3, 4, 5}});
    // Two corners are the same, so the edge from 7 to 7 has its midpoint on the vertex itself and
    // still counts as an edge with a marker.
    faces.push_back(Face{{7, 7, 8}});
    faces.push_back(Face{{8, 7, 7}});
    faces.push_back(Face{{44, 45, 46}});  // (44, 45) and (46, 47) share a centre
    faces.push_back(Face{{46, 47, 44}});
    faces.push_back(Face{{9, 10, 60}});   // beyond the vertex count: no marker
    faces.push_back(Face{{10, 9, 11}});
    faces.push_back(Face{{12, 13, 14}});  // 13 has no position
    faces.push_back(Face{{13, 12, 15}});
    for (uint16_t f = 0; f < 30; ++f) faces.push_back(Face{{uint16_t((f * 7) % 48), uint16_t((f * 11 + 1) % 48), uint16_t((f * 5 + 2) % 48)}});
    MakeMesh(48, faces);
    // x goes from 3 to 63.9, so the strip starts and ends where markers are dropped at the
    // borders.
    for (uint32_t i = 0; i < 30; ++i) Place(i, 3.0f + 2.1f * float(i), 10.0f + 9.0f * float(i % 3) + 0.25f * float(i % 5));
    for (uint32_t i = 30; i < 42; ++i) Place(i, 30.0f + 20.0f * std::cos(0.5f * float(i)), 24.0f + 20.0f * std::sin(0.5f * float(i)));
    // The midpoints of (44, 45) and (46, 47) are both (15, 25), though the edges share no vertex.
    // An overlay that skipped markers by matching edges alone would have to get their order right
    // here too.
    Place(44, 10.0f, 20.0f);
    Place(45, 20.0f, 30.0f);
    Place(46, 14.0f, 22.0f);
    Place(47, 16.0f, 28.0f);
    Place(13, 20.0f, std::nanf(""));
    SetMode(EditModeEdge);
    const size_t pickBytes = size_t(W) * H * PickBytesPerPixel;
    const auto screen = [](uint32_t v) { return SceneMesh.ScreenVertices[v]; };
    std::fill(Layout.FrameBuffer, Layout.FrameBuffer + W * H, 0x00102030u);
    ClearPickBuffer();
    // The plain reference: one DrawMarker call for each edge, in stored order, against which the
    // overlay's own way of drawing is compared.
    for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
        const uint32_t k[3] = {SceneMesh.Faces[f].Corner[0], SceneMesh.Faces[f].Corner[1], SceneMesh.Faces[f].Corner[2]};
        // One corner beyond the count of 48 drops the whole face, and the check has to come before
        // the positions are read, or the lookup would run past the array. A corner without a
        // position needs no check, as DrawMarker rejects the NaN midpoint.
        if (k[0] >= 48 || k[1] >= 48 || k[2] >= 48) continue;
        for (int e = 0; e < 3; ++e) {
            const Vec3 p = screen(k[e]), q = screen(k[(e + 1) % 3]);
            DrawMarker((p.x + q.x) / 2.0f, (p.y + q.y) / 2.0f, Pair(k[e], k[(e + 1) % 3]), W - 4, H - 4);
        }
    }
    const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + W * H);
    const std::vector<uint8_t> picks(Layout.PickBuffer, Layout.PickBuffer + pickBytes);
    for (bool banded : {false, true}) {
        std::fill(Layout.FrameBuffer, Layout.FrameBuffer + W * H, 0x00102030u);
        std::memset(Layout.PickBuffer, 0x5A, pickBytes);
        // The shares clear their own part of the pick buffer, so the banded run leaves out the
        // separate clear that the whole overlay needs.
        if (banded) {
            DrawEditOverlayShare(1, 2, ButtonState(ButtonEditMesh));
            DrawEditOverlayShare(0, 2, ButtonState(ButtonEditMesh));
        } else {
            ClearPickBuffer();
            DrawEditOverlay(ButtonState(ButtonEditMesh));
        }
        EXPECT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + W * H)) << banded;
        EXPECT_EQ(picks, std::vector<uint8_t>(Layout.PickBuffer, Layout.PickBuffer + pickBytes)) << banded;
    }
}

TEST_F(MeshEditingTest, ClearPickBufferZeroesAllSixBytesOfEveryPixel) {
    // The buffer is dirtied first, since one that was already zero would pass without any
    // clearing.
    std::memset(Layout.PickBuffer, 0xAB, W * H * PickBytesPerPixel);
    ClearPickBuffer();
    for (size_t i = 0; i < W * H * PickBytesPerPixel; ++i) ASSERT_EQ(Layout.PickBuffer[i], 0) << i;
}

TEST_F(MeshEditingTest, OverlayDrawsNothingWithEditingOff) {
    MakeMesh(3, {{{0, 1, 2}}});
    Place(0, 10, 10);
    Place(1, 30, 10);
    Place(2, 20, 30);
    for (EditMode mode : {EditModeOff, EditModeVertex, EditModeFace, EditModeEdge}) {
        SetMode(mode);
        std::memset(Layout.FrameBuffer, 0, W * H * 4);
        ClearPickBuffer();
        DrawEditOverlay(ButtonState(ButtonEditMesh));
        // One comparison covers both directions: the buffers must stay blank with editing off and
        // must not stay blank in the other three modes.
        EXPECT_EQ(BuffersBlank(), mode == EditModeOff) << int(mode);
    }
    SetMode(EditModeOff);
    EditPress(10, 10, ButtonState(ButtonEditMesh));
    EXPECT_FALSE(MeshDragActive());
}

// Vertex i carries i + 1, so every vertex, vertex 0 too, can be taken.
TEST_F(MeshEditingTest, VertexPressTakesTheVertexUnderTheMarker) {
    MakeMesh(10, {});
    Place(0, 10, 10);
    Place(7, 30, 20);
    Place(8, 4.4f, 20);  // too near the border for a marker
    SetMode(EditModeVertex);
    NextFrame({});
    // The pick value is the index + 1, so vertex 7 reads as 8 and zero is left to mean that there
    // is no marker.
    EXPECT_EQ(*PickVertexView(30, 20), 8);
    EXPECT_EQ(*PickVertexView(27, 17), 8);
    EXPECT_EQ(*PickVertexView(10, 10), 1);
    EXPECT_EQ(Layout.FrameBuffer[20 * W + 30], MarkerColour);

    // (32, 22) is the last pixel of the marker around (30, 20), so the press is off centre. The
    // drag starts from the pointer and not from the vertex, which keeps the vertex from jumping to
    // the pointer.
    EditPress(32, 22, ButtonState(ButtonEditMesh));
    EXPECT_EQ(MeshEdit.HeldVertex, 8);
    EXPECT_EQ(MeshEdit.MeshDragStart.x, 32);
    EXPECT_EQ(MeshEdit.MeshDragStart.y, 22);
    EXPECT_EQ(MeshEdit.MeshDragPoint.x, 32);
    EXPECT_EQ(MeshEdit.MeshDragPoint.y, 22);

    MeshEdit.HeldVertex = 0;
    EditPress(10, 10, ButtonState(ButtonEditMesh));
    EXPECT_EQ(MeshEdit.HeldVertex, 1);

    MeshEdit.HeldVertex = 0;
    // With everything zeroed, a press that misses would show if it changed the held vertex or the
    // start of the drag.
    MeshEdit.MeshDragStart = MeshEdit.MeshDragPoint = {};
    EditPress(50, 40, ButtonState(ButtonEditMesh));  // no marker
    EditPress(4, 20, ButtonState(ButtonEditMesh));   // where vertex 8 would be
    // Presses outside have to be turned away before the pick buffer is read: x = -1 or x = W would
    // otherwise address a pixel of a neighbouring row.
    EditPress(-1, 20, ButtonState(ButtonEditMesh));  // outside the render area
    EditPress(W, 20, ButtonState(ButtonEditMesh));
    EXPECT_EQ(MeshEdit.HeldVertex, 0);
    EXPECT_EQ(MeshEdit.MeshDragStart.x, 0);
    EXPECT_FALSE(MeshDragActive());
}

// The pick value under the release point decides whether the drag is stored, and any vertex marker
// will do, even that of a vertex that isn't held. Otherwise the model-space vertex stays as it
// was.
TEST_F(MeshEditingTest, VertexDragStoresOnlyWhenReleasedOverAMarker) {
    struct Case {
        int releaseX, releaseY;
        bool stored;
    } cases[] = {
        {40, 20, true},    // over the moved marker
        {10, 10, true},    // over another vertex's marker
        {50, 40, false},   // away from every marker
        {W, 20, false},    // outside the render area
        {40, H, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "release at " << c.releaseX << ", " << c.releaseY);
        MakeMesh(10, {});
        Place(0, 10, 10, 1.0f);
        Place(7, 30, 20, 5.0f);
        SetMode(EditModeVertex);
        NextFrame({});
        EditPress(30, 20, ButtonState(ButtonEditMesh));
        ASSERT_EQ(MeshEdit.HeldVertex, 8);
        MeshEdit.MeshDragPoint = {40, 20};  // 10 pixels right
        // This frame puts the marker at (40, 20), over columns 37 to 42, so a release there finds
        // it and the old place at column 30 reads zero.
        NextFrame({7});
        EXPECT_EQ(*PickVertexView(40, 20), 8);
        EXPECT_EQ(*PickVertexView(30, 20), 0);

        EditRelease(c.releaseX, c.releaseY, ButtonState(ButtonEditMesh));
        // The screen position less the centre (32, 24), back through the identity view.
        ExpectVertex(7, c.stored ? Vec3{40 - 32, 20 - 24, 5} : Untouched);
        for (uint32_t v = 0; v < 10; ++v) {
            if (v != 7) ExpectVertex(v, Untouched);
        }
        // The hold is dropped by hand because some cases release where nothing is stored, and the
        // next case must begin with nothing held.
        MeshEdit.HeldVertex = 0;
        FreeMesh();
    }
}

TEST_F(MeshEditingTest, FaceMarkerAtTheCentroidCarriesTheCornersAndMovesThemAll) {
    MakeMesh(13, {{{3, 9, 12}}});
    Place(3, 10, 10, 1);
    Place(9, 31, 13, 2);
    Place(12, 20, 31, 3);
    SetMode(EditModeFace);
    NextFrame({});
    // ((10 + 31) + 20) / 3 = 20.33, ((10 + 13) + 31) / 3 = 18
    const uint32_t* pick = PickFaceView(20, 18);
    EXPECT_EQ(pick[0], 3);
    EXPECT_EQ(pick[1], 9);
    EXPECT_EQ(pick[2], 12);
    // Around the rounded centre (20, 18) the marker starts at (17, 15), so that pixel is coloured
    // and the one above it is not.
    EXPECT_EQ(Layout.FrameBuffer[15 * W + 17], MarkerColour);
    EXPECT_EQ(Layout.FrameBuffer[14 * W + 17], 0u);

    EditPress(20, 18, ButtonState(ButtonEditMesh));
    // A held face keeps its three corner indices as they are, without the + 1 used for a held
    // vertex.
    EXPECT_EQ(MeshEdit.HeldFace[0], 3);
    EXPECT_EQ(MeshEdit.HeldFace[1], 9);
    EXPECT_EQ(MeshEdit.HeldFace[2], 12);
    // The pointer moves by (2, 5), so vertex 3 goes from (10, 10) to (12, 15), and the other two
    // corners move by the same amount.
    MeshEdit.MeshDragPoint = {22, 23};
    NextFrame({3, 9, 12});
    EditRelease(22, 23, ButtonState(ButtonEditMesh));
    ExpectVertex(3, {12 - 32, 15 - 24, 1});
    ExpectVertex(9, {33 - 32, 18 - 24, 2});
    ExpectVertex(12, {22 - 32, 36 - 24, 3});
    ExpectVertex(0, Untouched);
}

TEST_F(MeshEditingTest, EdgeMarkerCarriesBothEndsAndTheLaterFaceWins) {
    MakeMesh(13, {{{3, 9, 12}}, {{9, 3, 0}}});
    Place(0, 20, 5);
    Place(3, 10, 10, 1);
    Place(9, 30, 10, 2);
    Place(12, 20, 30, 3);
    SetMode(EditModeEdge);
    NextFrame({});
    EXPECT_EQ(EdgeValue(25, 20), Pair(9, 12));   // (9, 12)
    EXPECT_EQ(EdgeValue(15, 20), Pair(12, 3));   // (12, 3)
    // Both faces have this edge, with its midpoint at (20, 10). The second face runs along it from
    // 9 to 3 and is drawn last, so its order of the ends is the one read back.
    EXPECT_EQ(EdgeValue(20, 10), Pair(9, 3));    // (3, 9), drawn again by the second face

    FreeMesh();
    MakeMesh(13, {{{3, 9, 12}}});
    Place(3, 10, 10, 1);
    Place(9, 30, 10, 2);
    Place(12, 20, 30, 3);
    NextFrame({});
    EXPECT_EQ(EdgeValue(20, 10), Pair(3, 9));
    EditPress(20, 10, ButtonState(ButtonEditMesh));
    // The first end is held as index + 1, here 3 + 1, while the second is held as the plain index
    // 9.
    EXPECT_EQ(MeshEdit.HeldEdge[0], 4);
    EXPECT_EQ(MeshEdit.HeldEdge[1], 9);
    EXPECT_TRUE(MeshDragActive());
    MeshEdit.MeshDragPoint = {20, 14};
    NextFrame({3, 9});
    EditRelease(20, 14, ButtonState(ButtonEditMesh));
    ExpectVertex(3, {10 - 32, 14 - 24, 1});
    ExpectVertex(9, {30 - 32, 14 - 24, 2});
    ExpectVertex(12, Untouched);
}

// Indices past 16 bits all the way from the markers to the stored vertices:
// 70000, 131073 and 199999 would be 4464, 1 and 3391 if cut to 16 bits.
TEST_F(MeshEditingTest, ElementsBeyond16BitIndicesAreTakenDraggedAndStored) {
    constexpr uint32_t A = 70000, B = 131073, C = 199999;
    const struct {
        EditMode Mode;
        int X, Y;  // the marker pressed
        std::vector<uint32_t> Moved;
    } cases[] = {
        {EditModeVertex, 30, 10, {B}},
        {EditModeFace, 20, 17, {A, B, C}},  // ((10 + 30) + 20) / 3, ((10 + 10) + 30) / 3
        {EditModeEdge, 20, 10, {A, B}},     // the midpoint of A-B
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        // The highest index used is C, so the mesh needs C + 1 vertices for it to be valid.
        MakeMesh(C + 1, {{{A, B, C}}});
        Place(A, 10, 10, 1);
        Place(B, 30, 10, 2);
        Place(C, 20, 30, 3);
        SetMode(c.Mode);
        NextFrame({});
        switch (c.Mode) {
        case EditModeVertex:
            EXPECT_EQ(*PickVertexView(c.X, c.Y), B + 1);
            break;
        case EditModeFace:
            EXPECT_EQ(PickFaceView(c.X, c.Y)[0], A);
            EXPECT_EQ(PickFaceView(c.X, c.Y)[1], B);
            EXPECT_EQ(PickFaceView(c.X, c.Y)[2], C);
            break;
        default:
            EXPECT_EQ(EdgeValue(c.X, c.Y), Pair(A, B));
        }
        EditPress(c.X, c.Y, ButtonState(ButtonEditMesh));
        ASSERT_TRUE(MeshDragActive());
        MeshEdit.MeshDragPoint = {static_cast<uint16_t>(c.X + 3), static_cast<uint16_t>(c.Y + 4)};
        NextFrame(c.Moved);
        // The corners of the pressed marker all moved by (3, 4), so the marker did too, and the
        // release at the shifted point lands on it and stores.
        EditRelease(c.X + 3, c.Y + 4, ButtonState(ButtonEditMesh));
        const Vec3 placed[3] = {{10, 10, 1}, {30, 10, 2}, {20, 30, 3}};
        const uint32_t corners[3] = {A, B, C};
        for (int k = 0; k < 3; ++k) {
            const bool moved = std::find(c.Moved.begin(), c.Moved.end(), corners[k]) != c.Moved.end();
            // The screen position less the centre (32, 24), back through the identity view.
            ExpectVertex(corners[k], moved ? Vec3{placed[k].x + 3 - 32, placed[k].y + 4 - 24, placed[k].z} : Untouched);
        }
        // A store through a shortened index would land on one of these vertices, so they must
        // still hold their first value.
        for (const uint32_t cut : {A & 0xFFFF, B & 0xFFFF, C & 0xFFFF}) ExpectVertex(cut, Untouched);
        // Lets go before the next case; a hold left over would satisfy the MeshDragActive check
        // there even if the new press had taken nothing.
        ReleaseHeldMarkers();
        FreeMesh();
    }
}

// The release maps back through the inverse of ViewMatrix.
TEST_F(MeshEditingTest, ReleaseMapsBackThroughTheInverseView) {
    // A quarter turn combined with a scale of 2, so the inverse differs from both the matrix and
    // its transpose, and using either of those in its place would give another result.
    RenderState.ViewMatrix = {{0, 2, 0, -2, 0, 0, 0, 0, 2}};
    MakeMesh(2, {});
    Place(1, 30, 20, 4);
    SetMode(EditModeVertex);
    NextFrame({});
    EditPress(30, 20, ButtonState(ButtonEditMesh));
    // The release comes at the point of the press, which shows that a drag of zero length is
    // stored as well.
    EditRelease(30, 20, ButtonState(ButtonEditMesh));
    Vec3 offset[2] = {{30 - 32, 20 - 24, 4}, {}};
    Vec3 expected[2] = {};
    // The expected value goes through the same helpers on the offset (-2, -4, 4). The test
    // therefore checks which matrix and offset the release uses, not the helpers themselves.
    TransformVectors(offset, expected, 1, MatInverse3(RenderState.ViewMatrix));
    ExpectVertex(1, expected[0]);
    ExpectVertex(0, Untouched);
}

TEST_F(MeshEditingTest, AreaHandlesCarryTheirValuesAndFollowTheDrag) {
    MeshEdit.SubdivisionArea = {{7, 7}, {W - 7, H - 7}};
    DrawSubdivisionArea();
    // The box in green on the frame.
    EXPECT_EQ(Layout.FrameBuffer[7 * W + W / 2], 0x0000FF00u);
    EXPECT_EQ(EdgeValue(7, 7), AreaCorner1Handle);
    EXPECT_EQ(EdgeValue(4, 4), AreaCorner1Handle);
    EXPECT_EQ(EdgeValue(W - 7, H - 7), AreaCorner2Handle);
    // The second handle is centred on (57, 41), so (59, 43) is its last pixel, and it is drawn
    // inside the limits.
    EXPECT_EQ(Layout.FrameBuffer[(H - 5) * W + W - 5], MarkerColour);

    // MarkerDrag chooses what MoveAreaCorner moves: 0 moves nothing, 2 moves AreaCorner1 and 1
    // moves AreaCorner2. The numbers run opposite to the names of the corners.
    MeshEdit.MarkerDrag = 0;
    MoveAreaCorner(30, 30);
    EXPECT_EQ(MeshEdit.SubdivisionArea.AreaCorner1[0], 7.0f);
    EXPECT_EQ(MeshEdit.SubdivisionArea.AreaCorner2[0], float(W - 7));
    MeshEdit.MarkerDrag = 2;
    MoveAreaCorner(20, 15);
    EXPECT_EQ(MeshEdit.SubdivisionArea.AreaCorner1[0], 20.0f);
    EXPECT_EQ(MeshEdit.SubdivisionArea.AreaCorner1[1], 15.0f);
    MeshEdit.MarkerDrag = 1;
    MoveAreaCorner(40, 35);
    EXPECT_EQ(MeshEdit.SubdivisionArea.AreaCorner2[0], 40.0f);
    EXPECT_EQ(MeshEdit.SubdivisionArea.AreaCorner2[1], 35.0f);
    EXPECT_EQ(MeshEdit.SubdivisionArea.AreaCorner1[0], 20.0f);

    // Moving a corner changes the stored area; the pick values are checked at the new places after
    // the area has been drawn again.
    DrawSubdivisionArea();
    EXPECT_EQ(EdgeValue(20, 15), AreaCorner1Handle);
    EXPECT_EQ(EdgeValue(40, 35), AreaCorner2Handle);
}

// A press where a handle used to be must not take hold of its corner again,
// while other markers drawn there since stay.
TEST_F(MeshEditingTest, HandleValuesDoNotLingerWhereTheHandlesWere) {
    // The test never clears the pick buffer between draws, so DrawSubdivisionArea itself has to
    // remove the values its handles left before.
    MeshEdit.SubdivisionArea = {{7, 7}, {W - 7, H - 7}};
    DrawSubdivisionArea();
    // A control-point marker (value 5) drawn over part of the first handle.
    DrawMarker(9, 9, 5, W - 4, H - 4);
    MeshEdit.MarkerDrag = 2;
    MoveAreaCorner(20, 20);
    MeshEdit.MarkerDrag = 1;
    MoveAreaCorner(40, 30);
    DrawSubdivisionArea();
    EXPECT_EQ(EdgeValue(4, 4), 0u);
    EXPECT_EQ(EdgeValue(9, 9), 5u);
    EXPECT_EQ(EdgeValue(W - 7, H - 7), 0u);
    EXPECT_EQ(EdgeValue(20, 20), AreaCorner1Handle);
    EXPECT_EQ(EdgeValue(40, 30), AreaCorner2Handle);

    // Hidden for a while, moved, then shown again: nothing stays behind.
    MeshEdit.MarkerDrag = 2;
    // The corner goes from (20, 20) to (30, 12), so its new handle covers columns 27 to 32 and
    // rows 9 to 14, clear of the old square at 17 to 22.
    MoveAreaCorner(30, 12);
    DrawSubdivisionArea();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const uint32_t value = EdgeValue(x, y);
            if (value == 0xFFFFu) {
                EXPECT_TRUE(std::abs(x - 30) <= 3 && std::abs(y - 12) <= 3) << x << ", " << y;
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
