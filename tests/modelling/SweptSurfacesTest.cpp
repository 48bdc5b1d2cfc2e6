/*
 * Tests the profile panel and the three surfaces built from it: revolution, pipe and the two
 * combined. The fixture resets shared global state and sets eight control points. DrawProfile then
 * paints the panel bitmap and fills ProfileCurve, and the tests call it before each build. The
 * panel tests read pixels and picks back from the bitmap, while the surface tests check counts,
 * face layout and vertex positions in the global SceneMesh, which holds only the latest build.
 */
#include "modelling/SweptSurfaces.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "modelling/ProfilePanel.h"
#include "panel/ButtonTable.h"

using namespace quorvane;

namespace {

struct Profile : ::testing::Test {
    void SetUp() override {
        ResetPanelButtons();
        ResetProfilePanel();  // the axis at its start points, both segments unturned, segment 0
        ResetSweptSurfaces();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without the
        // buffers.
        ASSERT_TRUE(CreateRenderBuffers(464, 148));
        // Points 0 to 3 shape the first curve segment and 4 to 7 the second.
        const ProfilePoint points[8] = {{100, 50}, {150, 80}, {160, 150}, {120, 200},
                                        {130, 220}, {180, 260}, {170, 320}, {110, 360}};
        for (int i = 0; i < 8; ++i) ProfileState.ProfilePoints[i] = points[i];
    }
    // The bitmap has 400 pixels a row. Nothing is range-checked here, so callers must pass
    // coordinates inside it.
    static uint32_t Pixel(int x, int y) { return Maps.ProfileBitmap[y * 400 + x]; }
};

TEST_F(Profile, AxisMarkersAndLineAtStart) {
    DrawProfile();
    // The top byte of a marker pixel holds the index that picking returns: 253 and 254 for the
    // axis ends, 0 to 7 for control points.
    for (int y = 13; y <= 17; ++y)
        for (int x = 10; x <= 14; ++x) EXPECT_EQ(Pixel(x, y), 253u << 24 | 0x0000FFFF) << x << "," << y;
    // The axis line, drawn after the markers, crosses B's block on its diagonal.
    for (int y = 28; y <= 32; ++y)
        for (int x = 25; x <= 29; ++x)
            if (Pixel(x, y) == 0x0000FF00u) {
                EXPECT_LE(std::abs(x - y), 1) << x << "," << y;
            } else {
                EXPECT_EQ(Pixel(x, y), 254u << 24 | 0x0000FFFF) << x << "," << y;
            }
    EXPECT_EQ(Pixel(15, 15), 0x0000FF00u);
    EXPECT_EQ(Pixel(22, 22), 0x0000FF00u);
    EXPECT_EQ(Pixel(29, 30), 0x0000FF00u);  // a line never draws its lower end column
    EXPECT_EQ(Pixel(200, 20), 0xFF1F1F1Fu);
}

TEST_F(Profile, MarkerOfAPointAtTheCornerIsClampedInside) {
    ProfileState.ProfilePoints[3] = {0, 0};
    DrawProfile();
    // A marker covers columns x-5 to x-1 and rows y-2 to y+2. The block expected here is the one a
    // point at (5, 5) would get.
    for (int y = 3; y <= 7; ++y)
        for (int x = 0; x <= 4; ++x) EXPECT_EQ(Pixel(x, y) >> 24, 3u) << x << "," << y;
    // Clamping moves only the drawn marker; the stored point stays where it was put.
    EXPECT_EQ(ProfileState.ProfilePoints[3].x, 0);
}

TEST_F(Profile, CurveHasFortyEightPointsEndingOnTheLastControlPoints) {
    for (int i = 0; i < 4; ++i) ProfileState.ProfilePoints[i] = {100, 200};
    DrawProfile();
    EXPECT_EQ(ProfileState.ProfileCurveCount, 48u);
    // With all four control points equal, the segment's 24 curve points must coincide too.
    for (int j = 0; j < 24; ++j) {
        EXPECT_NEAR(ProfileState.ProfileCurve[j].x, 100.0f, 1e-3f);
        EXPECT_NEAR(ProfileState.ProfileCurve[j].y, 200.0f, 1e-3f);
    }
    // Column 100 lies just right of the markers at 95 to 99, so the curve's own pixel shows.
    EXPECT_EQ(Pixel(100, 200), 0x00FFFFFFu);
    // Segment ends are compared exactly, unlike the points above, which may carry rounding.
    EXPECT_EQ(ProfileState.ProfileCurve[23].x, 100.0f);
    EXPECT_EQ(ProfileState.ProfileCurve[47].x, 110.0f);
    EXPECT_EQ(ProfileState.ProfileCurve[47].y, 360.0f);
    EXPECT_EQ(ProfileState.ProfileCurve[48].x, 0.0f);
}

TEST_F(Profile, OnlyMarkerPixelsPick) {
    DrawProfile();
    // 99 is no marker's index, so a pick that succeeds without writing the index is noticed.
    uint32_t index = 99;
    EXPECT_TRUE(ProfilePointAt(12, 15, index));
    EXPECT_EQ(index, 253u);
    // Point 4 is at x = 130, so its marker spans columns 125 to 129 with 127 in the middle.
    EXPECT_TRUE(ProfilePointAt(130 - 3, 220, index));
    EXPECT_EQ(index, 4u);
    // Line pixels have a top byte of 0, which is also a valid point index, so that byte alone
    // cannot decide a pick.
    EXPECT_FALSE(ProfilePointAt(22, 22, index));    // green axis line
    EXPECT_FALSE(ProfilePointAt(200, 20, index));   // background
    EXPECT_FALSE(ProfilePointAt(-1, 20, index));
}

TEST_F(Profile, PointsBelowThePanelAreDrawnClipped) {
    ProfileState.ProfilePoints[7] = {399, 499};
    DrawProfile();  // ASan would catch a write outside the bitmap
    EXPECT_EQ(ProfileState.ProfileCurve[47].y, 499.0f);
}

TEST_F(Profile, SurfaceCountsAndLayouts) {
    DrawProfile();
    BuildRevolution(ButtonState(ButtonTexMapping));
    // 24 copies of the 48 curve points. Each segment has 23 steps and none joins the segments,
    // giving 24 * 46 * 2 = 2208 faces.
    EXPECT_EQ(SceneMesh.VertexCount, 1152);
    EXPECT_EQ(SceneMesh.FaceCount, 2208);
    DrawProfile();
    BuildPipe(ButtonState(ButtonTexMapping));
    // A ring sits between two neighbouring points of one segment, so 2 * 23 rings of 24 points
    // make 1104.
    EXPECT_EQ(SceneMesh.VertexCount, 1104);
    EXPECT_EQ(SceneMesh.FaceCount, 2064);
    EXPECT_EQ(Swept.HalfVertexCount, 552u);
    EXPECT_EQ(SceneMesh.Faces[0].Corner[0], 0);
    EXPECT_EQ(SceneMesh.Faces[0].Corner[1], 24);
    EXPECT_EQ(SceneMesh.Faces[0].Corner[2], 1);
    DrawProfile();
    BuildPipeRevolution(ButtonState(ButtonTexMapping));
    EXPECT_EQ(SceneMesh.VertexCount, 1128);
    EXPECT_EQ(SceneMesh.FaceCount, 2160);
    // The pipe half comes first: 23 rings are joined by 22 strips of 48 faces, 1056 in all. Its
    // 552 vertices precede the 24 * 24 of the revolution half.
    const Face first = SceneMesh.Faces[1056];
    const Face last = SceneMesh.Faces[2159];
    EXPECT_EQ(first.Corner[0], 552);
    EXPECT_EQ(first.Corner[1], 576);
    EXPECT_EQ(first.Corner[2], 553);
    // The last face closes the revolution: 1126 and 1127 end the last copy, and 575 = 552 + 23
    // ends the first.
    EXPECT_EQ(last.Corner[0], 1126);
    EXPECT_EQ(last.Corner[1], 575);
    EXPECT_EQ(last.Corner[2], 1127);
    for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f)
        for (auto c : SceneMesh.Faces[f].Corner) ASSERT_LT(c, SceneMesh.VertexCount);
}

TEST_F(Profile, RevolutionAboutAVerticalAxis) {
    // Copy 6 (phi = 0) is the curve itself; copy 0 is the curve turned by +90
    // degrees about the axis direction (0, 1, 0).
    ProfileState.AxisPoints[0] = {20, 10};
    ProfileState.AxisPoints[1] = {20, 300};
    DrawProfile();
    Vec3 curve[48];
    for (int j = 0; j < 48; ++j) curve[j] = ProfileState.ProfileCurve[j];
    // Keep the raw points: compare before the fit by transforming by hand.
    const Vec3 u{0, 1, 0};
    // The matrix takes the cosine before the sine, but the copy angle's sine is passed first. Copy
    // 6 is at 90 degrees, so it passes 1 and nearly 0, which is no turn.
    const Mat3 r6 = AxisAngleMatrix(u, std::sin(6 * static_cast<float>(2 * M_PI / 24)),
                                    std::cos(6 * static_cast<float>(2 * M_PI / 24)));
    Vec3 p;
    TransformVectors(&curve[5], &p, 1, r6);
    EXPECT_NEAR(p.x, curve[5].x, 1e-3f);
    EXPECT_NEAR(p.y, curve[5].y, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    const Mat3 r0 = AxisAngleMatrix(u, 0.0f, 1.0f);  // co = sin 0, si = cos 0: +90 degrees
    TransformVectors(&curve[5], &p, 1, r0);
    // The turn is about a line through the origin, so x becomes 0 rather than the axis's 20.
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, -curve[5].x, 1e-3f);
}

TEST_F(Profile, DegenerateProfilesStayFinite) {
    for (auto& point : ProfileState.ProfilePoints) point = {0, 0};  // every curve point equal, at the origin
    ProfileState.AxisPoints[1] = ProfileState.AxisPoints[0];                      // A = B
    for (int object = 0; object < 3; ++object) {
        DrawProfile();
        if (object == 0) BuildRevolution(ButtonState(ButtonTexMapping));
        if (object == 1) BuildPipe(ButtonState(ButtonTexMapping));
        if (object == 2) BuildPipeRevolution(ButtonState(ButtonTexMapping));
        for (uint32_t i = 0; i < SceneMesh.VertexCount; ++i) {
            // Zero lengths and a zero extent could turn into NaN or infinity when divided by;
            // isfinite rejects both.
            ASSERT_TRUE(std::isfinite(SceneMesh.Vertices[i].x) && std::isfinite(SceneMesh.Vertices[i].y) &&
                        std::isfinite(SceneMesh.Vertices[i].z))
                << object << " vertex " << i;
        }
    }
}

TEST_F(Profile, TubeRingsAreCirclesOfOneRadius) {
    // Every ring of the pipe is a circle of radius L around the midpoint of
    // its two curve points: its 24 points lie at one distance from their mean,
    // the same for every ring (the fit scales all distances alike).
    DrawProfile();
    BuildPipe(ButtonState(ButtonTexMapping));
    // Negative means not yet set; the first distance measured becomes the reference for all later
    // ones.
    float radius = -1;
    // These 23 rings are vertices 0 to 551, the half belonging to the first segment.
    for (int ring = 0; ring < 23; ++ring) {
        Vec3 mean{0, 0, 0};
        for (int m = 0; m < 24; ++m) {
            const Vec3 p = SceneMesh.Vertices[24 * ring + m];
            mean = {mean.x + p.x / 24, mean.y + p.y / 24, mean.z + p.z / 24};
        }
        for (int m = 0; m < 24; ++m) {
            const Vec3 p = SceneMesh.Vertices[24 * ring + m];
            const float d = std::sqrt((p.x - mean.x) * (p.x - mean.x) + (p.y - mean.y) * (p.y - mean.y) +
                                      (p.z - mean.z) * (p.z - mean.z));
            if (radius < 0) radius = d;
            // The tolerance is relative, 0.2 percent, because the fit decides the absolute size.
            EXPECT_NEAR(d, radius, radius * 2e-3f) << "ring " << ring << " point " << m;
        }
    }
}

}  // namespace
