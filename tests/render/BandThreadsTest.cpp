// The band workers of the banded draw modes share the frame's inputs and each
// writes only the rows of the bands it takes: a frame must come out the same
// for every worker count and band count as with the designed two workers and
// two equal bands, the threaded faces must equal the bands drawn one after
// the other on one thread, and a frame drawn twice must come out the same.
// Run under ThreadSanitizer (make test-tsan), a data race between the
// workers is reported as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/BandWorkers.h"
#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "modelling/MeshEditing.h"
#include "modelling/Teaset.h"
#include "app/Actions.h"
#include "panel/ButtonTable.h"
#include "render/DrawBand.h"
#include "render/RenderFrame.h"
#include "app/FrameLoop.h"
#include "app/ProgramState.h"
#include "platform/Platform.h"
#include "support/UvSphere.h"

namespace quorvane {
namespace {

// A render area of 263 x 201: odd on both sides, so band 0 ends at row 99.
constexpr int Screen[2] = {663, 301};
constexpr int BandedModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

struct FrameCopy {
    std::vector<uint32_t> Pixels;
    std::vector<uint32_t> Depths;
};

FrameCopy CopyFrame() {
    const size_t n = static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight;
    return FrameCopy{std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + n), std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + n)};
}

// Black and far, in the depth format of the current draw mode.
void ClearFrame() {
    const uint32_t n = static_cast<uint32_t>(Layout.RenderWidth) * Layout.RenderHeight;
    FillWords(Layout.FrameBuffer, n, 0);
    FillWords(Layout.DepthBuffer, n, DrawMode() == 10 ? std::bit_cast<uint32_t>(DepthClearFloat) : DepthClearInteger);
}

// The first differing pixel, or "".
std::string Compare(const FrameCopy& a, const FrameCopy& b) {
    for (size_t i = 0; i < a.Pixels.size(); ++i) {
        if (a.Pixels[i] != b.Pixels[i] || a.Depths[i] != b.Depths[i]) {
            return "pixel (" + std::to_string(i % Layout.RenderWidth) + ", " + std::to_string(i / Layout.RenderWidth) + ")";
        }
    }
    return "";
}

// The worker counts every frame is drawn with besides the two equal halves of
// --threads 2: one worker on this thread, an odd count (whose bands split the
// odd area unevenly), more workers than most machines have processors, and
// (0) one for each processor of this machine, four bands a worker.
constexpr int WorkerCounts[] = {1, 3, 8, 0};

class BandThreads : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformOptions options;
        options.Headless = true;
        options.ScreenWidth = Screen[0];
        options.ScreenHeight = Screen[1];
        ASSERT_TRUE(PlatformStart(options));
        ASSERT_TRUE(PlatformCreateWindow(Screen[0], Screen[1] + 30));
        const std::string torus = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus.3ds";
        ProgramStartRecord start;
        start.ScreenWidth = Screen[0];
        start.ScreenHeight = Screen[1];
        start.Seed = 0;
        start.ObjectPath = torus.c_str();
        ASSERT_TRUE(ResetProgramState(start));
    }
    void TearDown() override {
        SetBandWorkers(2);
        FreeMesh();
        PlatformStop();
    }

    // Every banded mode at a few angles on the current object.
    void DrawEveryBandedMode(const char* object) {
        const int angles[][2] = {{0, 0}, {37, 201}, {128, 64}};
        for (const int mode : BandedModes) {
            Buttons.PanelButtons[ButtonDrawMode].State = static_cast<uint8_t>(mode);
            for (const auto& angle : angles) {
                SCOPED_TRACE(std::string(object) + " mode " + std::to_string(mode) + " angles " +
                             std::to_string(angle[0]) + "/" + std::to_string(angle[1]));
                View.AngleY = angle[0];
                View.AngleX = angle[1];
                SetBandWorkers(2);
                DrawFrame();
                const FrameCopy first = CopyFrame();
                DrawFrame();
                EXPECT_EQ(Compare(first, CopyFrame()), "") << "the same frame drawn twice differs";
                for (const int workers : WorkerCounts) {
                    SetBandWorkers(workers);
                    DrawFrame();
                    EXPECT_EQ(Compare(first, CopyFrame()), "") << workers << " workers' frame differs from 2 workers'";
                }

                // The frame's screen vertices are in place now; the faces
                // again, through the bins on the workers and band after band
                // on this thread.
                for (const auto& [workers, halves] : {std::pair{2, true}, {2, false}, {3, true}, {8, true}}) {
                    SetBandWorkers(workers);
                    const FrameRecord frame = FrameFor(DrawMode(), workers, halves);
                    ClearFrame();
                    DrawPreparedBands(frame);
                    const FrameCopy threaded = CopyFrame();
                    ClearFrame();
                    for (int band = 0; band < frame.BandCount; ++band) {
                        DrawBand(frame, band);
                    }
                    EXPECT_EQ(Compare(threaded, CopyFrame()), "")
                        << workers << " workers' faces in " << frame.BandCount << " bands differ from band after band";
                }
            }
        }
    }
};

TEST_F(BandThreads, EveryBandedModeOnEveryObjectKind) {
    const struct {
        const char* Name;
        uint8_t State;
    } objects[] = {{"file", 0}, {"hrt", 1}, {"tetr", 2}, {"r.s.", 3}, {"pipe", 4}, {"r.sp", 5}};
    for (const auto& object : objects) {
        Buttons.PanelButtons[ButtonCurrentObject].State = object.State;
        SelectCurrentObject();
        DrawEveryBandedMode(object.Name);
    }
    // The teapot, the largest object the program builds by itself.
    Buttons.PanelButtons[ButtonCurrentObject].State = 0;
    Buttons.PanelButtons[ButtonBezier].State = 1;
    BuildBezierSet(1, ButtonState(ButtonApproxTolerance), ButtonState(ButtonTexMapping));
    DrawEveryBandedMode("pot");
}

TEST_F(BandThreads, EmptyAndDegenerateObjects) {
    // No faces at all, then faces whose corners are one point or lie far
    // outside the area.
    SceneMesh.VertexCount = 0;
    SceneMesh.FaceCount = 0;
    AllocateMesh();
    DrawEveryBandedMode("empty");

    SceneMesh.VertexCount = 4;
    SceneMesh.FaceCount = 3;
    AllocateMesh();
    const Vec3 points[4] = {{0, 0, 0}, {0, 0, 0}, {1e30f, -1e30f, 0}, {-0.5f, 0.5f, 0.25f}};
    const Face faces[3] = {{{0, 1, 0}}, {{0, 2, 3}}, {{1, 3, 2}}};
    std::memcpy(SceneMesh.Vertices, points, sizeof(points));
    std::memcpy(SceneMesh.Faces, faces, sizeof(faces));
    for (uint32_t i = 0; i < 4; ++i) {
        SceneMesh.VertexNormals[i] = Vec3{0, 0, 1};
    }
    DrawEveryBandedMode("degenerate");
}

// The sphere of 2 x rings x segments faces with pad copies of its first
// vertex stored before its own vertices, which the faces then name from
// index pad on; fitted, with normals and texture coordinates.
void ShowPaddedSphere(int rings, int segments, uint32_t pad) {
    MakeSphere(rings, segments);
    const std::vector<Vec3> points(SceneMesh.Vertices, SceneMesh.Vertices + SceneMesh.VertexCount);
    const std::vector<Face> faces(SceneMesh.Faces, SceneMesh.Faces + SceneMesh.FaceCount);
    SceneMesh.VertexCount = pad + static_cast<uint32_t>(points.size());
    AllocateMesh();
    for (uint32_t i = 0; i < SceneMesh.VertexCount; ++i) SceneMesh.Vertices[i] = points[i < pad ? 0 : i - pad];
    for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
        for (int k = 0; k < 3; ++k) SceneMesh.Faces[f].Corner[k] = faces[f].Corner[k] + pad;
    }
    PrepareMesh(ButtonState(ButtonTexMapping));
}

bool AnyPixel(const FrameCopy& frame) {
    return std::any_of(frame.Pixels.begin(), frame.Pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
}

// Every draw mode of an object whose faces name only vertices past index
// 65535 is the frame of the same object stored from index 0: no table of
// the frame cuts an index to 16 bits.
TEST_F(BandThreads, FacesNamingVerticesPast16BitsDrawAsTheSameFacesFromZero) {
    View.AngleY = 37;
    View.AngleX = 201;
    for (int mode = 0; mode < 15; ++mode) {
        SCOPED_TRACE(mode);
        Buttons.PanelButtons[ButtonDrawMode].State = static_cast<uint8_t>(mode);
        ShowPaddedSphere(30, 40, 0);
        DrawFrame();
        const FrameCopy stored = CopyFrame();
        EXPECT_TRUE(AnyPixel(stored));
        ShowPaddedSphere(30, 40, 65536);
        DrawFrame();
        EXPECT_EQ(Compare(stored, CopyFrame()), "");
    }
}

// A 200000-face sphere in every draw mode: the same frame for every worker
// count.
TEST_F(BandThreads, EveryModeOfAnObjectOf200000FacesOnEveryWorkerCount) {
    MakeSphere(250, 400);
    ASSERT_EQ(SceneMesh.FaceCount, 200000u);
    View.AngleY = 37;
    View.AngleX = 201;
    for (int mode = 0; mode < 15; ++mode) {
        SCOPED_TRACE(mode);
        Buttons.PanelButtons[ButtonDrawMode].State = static_cast<uint8_t>(mode);
        SetBandWorkers(1);
        DrawFrame();
        const FrameCopy one = CopyFrame();
        EXPECT_TRUE(AnyPixel(one));
        for (const int workers : {3, 8}) {
            SetBandWorkers(workers);
            DrawFrame();
            EXPECT_EQ(Compare(one, CopyFrame()), "") << workers << " workers' frame differs from 1 worker's";
        }
    }
}

TEST_F(BandThreads, EditOverlayOnTheWorkersIsTheWholeOverlay) {
    // Each worker clears its share of the pick buffer and draws its rows in
    // one job, the other worker busy beside it.
    Buttons.PanelButtons[ButtonCurrentObject].State = 4;  // "pipe": many faces across the middle rows
    SelectCurrentObject();
    DrawFrame();
    const size_t pickBytes = static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight * PickBytesPerPixel;
    for (const EditMode mode : {EditModeVertex, EditModeFace, EditModeEdge}) {
        SCOPED_TRACE(mode);
        Buttons.PanelButtons[ButtonEditMesh].State = mode;
        const FrameCopy frame = CopyFrame();
        ClearPickBuffer();
        DrawEditOverlay(ButtonState(ButtonEditMesh));
        const FrameCopy whole = CopyFrame();
        const std::vector<uint8_t> picks(Layout.PickBuffer, Layout.PickBuffer + pickBytes);
        std::copy(frame.Pixels.begin(), frame.Pixels.end(), Layout.FrameBuffer);
        for (const int workers : {2, 3, 8}) {
            SCOPED_TRACE(workers);
            SetBandWorkers(workers);
            std::copy(frame.Pixels.begin(), frame.Pixels.end(), Layout.FrameBuffer);
            std::memset(Layout.PickBuffer, 0x5A, pickBytes);
            RunBandWorkers(DrawEditOverlayBand, &Buttons.PanelButtons[ButtonEditMesh].State);
            EXPECT_EQ(Compare(whole, CopyFrame()), "");
            EXPECT_TRUE(std::equal(picks.begin(), picks.end(), Layout.PickBuffer));
        }
        EXPECT_NE(Compare(frame, whole), "") << "no marker drawn";
        std::copy(frame.Pixels.begin(), frame.Pixels.end(), Layout.FrameBuffer);
    }
}

}  // namespace
}  // namespace quorvane
