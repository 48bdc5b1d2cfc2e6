#include <random>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "mesh/SceneMesh.h"
#include "modelling/MeshEditing.h"
#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "render/DrawBand.h"
#include "app/FrameLoop.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

class RenderFrameTest : public RenderArea {
protected:
    void SetUp() override {
        RenderArea::SetUp();
        View.AngleX = View.AngleY = View.AngleZ = 0;
        View.Zoom = 1;  // with no angles the view is the identity
        MeshEdit.HeldVertex = 0;
        MeshEdit.HeldFace[0] = MeshEdit.HeldFace[1] = MeshEdit.HeldFace[2] = 0;
        MeshEdit.HeldEdge[0] = MeshEdit.HeldEdge[1] = 0;
        MeshEdit.MeshDragStart = MeshEdit.MeshDragPoint = ScreenPoint16{0, 0};
    }
    void TearDown() override {
        FreeMesh();
        SceneMesh.VertexCount = SceneMesh.FaceCount = 0;
    }
    static void SetMode(int mode) { Buttons.PanelButtons[ButtonDrawMode].State = uint8_t(mode); }
};

TEST_F(RenderFrameTest, FillWordsWritesExactlyCountWords) {
    // Short fills and the long ones of a band's clear, on either side of
    // where the way of writing changes.
    for (const uint32_t count : {0u, 1u, 15u, 16u, 17u, 33u, 100u, 16383u, 16384u, 16385u, 100001u}) {
        std::vector<uint32_t> words(count + 20, 7);
        FillWords(words.data() + 1, count, 0xDEADBEEF);
        EXPECT_EQ(words[0], 7u);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(words[1 + i], 0xDEADBEEFu) << count;
        }
        EXPECT_EQ(words[1 + count], 7u) << count;
    }
}

TEST_F(RenderFrameTest, BlurTakesThisPassesPixelsAboveAndToTheLeft) {
    FillWords(Layout.FrameBuffer, Pixels(), 0);
    Pixel(20, 10) = 0x40404040;
    MotionBlur();
    // The point is still old for the pixel above it and the one 4 to its
    // left: each gets avg(avg(64, 0), avg(0, 0)) - 1 = 15. The point itself
    // then sees those two new values: avg(avg(0, 15), avg(15, 0)) - 1 = 7.
    // Below and to the right it is already gone.
    EXPECT_EQ(Pixel(20, 9), 0x0F0F0F0Fu);
    EXPECT_EQ(Pixel(16, 10), 0x0F0F0F0Fu);
    EXPECT_EQ(Pixel(20, 10), 0x07070707u);
    EXPECT_EQ(Pixel(20, 11), 0x02020202u);  // avg(avg(0, 7), avg(3, 0)) - 1, (16, 11) being 3
    EXPECT_EQ(Pixel(30, 30), 0u);            // 0 stays 0
}

TEST_F(RenderFrameTest, FourWideBlurEqualsTheScalarBlur) {
    std::mt19937 random(9);
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{
             {464, 148}, {405, 111}, {403, 109}, {401, 110}, {467, 103}, {470, 102}, {470, 101}}) {
        ASSERT_TRUE(CreateRenderBuffers(width, height));
        for (uint32_t i = 0; i < Pixels(); ++i) {
            Layout.FrameBuffer[i] = random();
        }
        const std::vector<uint32_t> start(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
        for (int pass = 0; pass < 3; ++pass) {
            MotionBlur();
        }
        const std::vector<uint32_t> fast(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
        std::copy(start.begin(), start.end(), Layout.FrameBuffer);
        for (int pass = 0; pass < 3; ++pass) {
            MotionBlurScalar();
        }
        EXPECT_EQ(fast, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels())) << width << "x" << height;
        // Row 0 and the two bottom rows are black.
        for (int x = 0; x < Layout.RenderWidth; ++x) {
            ASSERT_EQ(Pixel(x, 0) | (Layout.RenderHeight >= 2 ? Pixel(x, Layout.RenderHeight - 2) : 0) | Pixel(x, Layout.RenderHeight - 1),
                      0u);
        }
    }
}

TEST_F(RenderFrameTest, DepthBufferIsResetForTheMode) {
    struct Case {
        int mode;
        uint32_t depth;
    } cases[] = {{10, 0x45BB80CD}, {1, 0x13880000}, {9, 0x13880000}, {14, 0x13880000}};
    for (const Case& c : cases) {
        SetMode(c.mode);
        FillWords(Layout.DepthBuffer, Pixels(), 1);
        DrawFrame();
        for (uint32_t i = 0; i < Pixels(); ++i) {
            ASSERT_EQ(Layout.DepthBuffer[i], c.depth) << c.mode;
        }
    }
}

TEST_F(RenderFrameTest, FrameIsClearedWithoutBlurAndBlurredWithIt) {
    SetMode(14);
    FillWords(Layout.FrameBuffer, Pixels(), 0x00505050);
    DrawFrame();  // "mot. blur" starts "off"
    EXPECT_EQ(Pixel(30, 20), 0u);
    Buttons.PanelButtons[ButtonMotionBlur].State = 0;
    FillWords(Layout.FrameBuffer, Pixels(), 0x00505050);
    MotionBlurScalar();
    const std::vector<uint32_t> blurred(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
    FillWords(Layout.FrameBuffer, Pixels(), 0x00505050);
    DrawFrame();
    EXPECT_EQ(blurred, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels()));
    EXPECT_NE(Pixel(30, 20), 0u);
}

TEST_F(RenderFrameTest, DragOffsetsMoveHeldVerticesOnScreen) {
    SceneMesh.VertexCount = 6;
    SceneMesh.FaceCount = 0;
    AllocateMesh();
    for (int i = 0; i < 6; ++i) {
        SceneMesh.Vertices[i] = Vec3{float(i), 0, 5};
    }
    SetMode(14);
    MeshEdit.MeshDragStart = ScreenPoint16{10, 20};
    MeshEdit.MeshDragPoint = ScreenPoint16{13, 16};  // d = (3, -4)
    MeshEdit.HeldVertex = 2;                          // vertex 1
    MeshEdit.HeldFace[0] = 1, MeshEdit.HeldFace[1] = 2, MeshEdit.HeldFace[2] = 3;
    MeshEdit.HeldEdge[0] = 5, MeshEdit.HeldEdge[1] = 9;  // vertex 4, and a vertex the object does not have
    DrawFrame();
    const float cx = float(Layout.RenderWidth / 2), cy = float(Layout.RenderHeight / 2);
    const int moves[6] = {0, 2, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(SceneMesh.ScreenVertices[i].x, float(i) + cx + 3.0f * moves[i]) << i;
        EXPECT_EQ(SceneMesh.ScreenVertices[i].y, cy - 4.0f * moves[i]) << i;
        EXPECT_EQ(SceneMesh.ScreenVertices[i].z, 5.0f) << i;
        EXPECT_EQ(SceneMesh.Vertices[i].x, float(i));  // the stored object is untouched
    }
}

// 30 faces spread over both halves of the area, every map filled.
void MakeSpreadFaces() {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> position(-40, 40);
    SceneMesh.VertexCount = 90;
    SceneMesh.FaceCount = 30;
    AllocateMesh();
    for (int i = 0; i < 90; ++i) {
        SceneMesh.Vertices[i] = Vec3{position(random), position(random) * 0.8f, position(random)};
        SceneMesh.VertexNormals[i] = Vec3{0.6f, 0, 0.8f};
        SceneMesh.TexCoords[i] = TexCoord{int16_t(i * 5), int16_t(i * 3)};
    }
    for (int f = 0; f < 30; ++f) {
        SceneMesh.Faces[f] = Face{{uint16_t(3 * f), uint16_t(3 * f + 1), uint16_t(3 * f + 2)}};
    }
    for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
        Maps.LightTable[i] = Maps.EnvTable[i] = Maps.TextureImage[i] = i * 2654435761u;
    }
    AllMapsWritten();
}

// The frame's faces drawn again by one call over all rows, which builds
// every table afresh from the maps: the frame and its depths must be those.
void ExpectFrameIsOneCallOverAllRows(int mode, const std::string& step) {
    const uint32_t pixels = uint32_t(Layout.RenderWidth) * Layout.RenderHeight;
    const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + pixels);
    const std::vector<uint32_t> depth(Layout.DepthBuffer, Layout.DepthBuffer + pixels);
    FillWords(Layout.FrameBuffer, pixels, 0);
    FillWords(Layout.DepthBuffer, pixels, mode == 10 ? std::bit_cast<uint32_t>(DepthClearFloat) : DepthClearInteger);
    DrawBandRows(FrameFor(mode), {0, Layout.RenderHeight});
    EXPECT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + pixels)) << step;
    EXPECT_EQ(depth, std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + pixels)) << step;
}

TEST_F(RenderFrameTest, BandWorkersDrawWhatOneCallDraws) {
    // Faces spread over both halves of the area, drawn through the frame in
    // every banded mode and compared with one call over all rows.
    MakeSpreadFaces();
    // Mode 0 is left out: its frame also holds the shadow pass's backdrop.
    for (const int mode : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        SetMode(mode);
        DrawFrame();
        ExpectFrameIsOneCallOverAllRows(mode, "mode " + std::to_string(mode));
    }
}

// The tables the band workers keep between frames (slopes, slopes beside
// texels, the environment by columns) follow every writer of the maps they
// come from, from one frame to the next.
TEST_F(RenderFrameTest, KeptTablesFollowTheMapWritersFromFrameToFrame) {
    MakeSpreadFaces();
    struct Writer {
        const char* name;
        void (*write)();
    };
    const Writer writers[] = {
        {"texture scroll", [] { ScrollTexture(5, -3); }},
        {"xor texture", MakeXorTexture},
        {"bump map", [] { BuildBumpMap(ButtonState(ButtonBumps)); }},
        {"smoothing", SmoothBumpMap},
        {"environment table", [] {
             LightState.Lights[0].Direction[0] += 0.25f;
             BuildEnvTable();
         }},
    };
    for (const int mode : {4, 7, 8}) {
        SetMode(mode);
        DrawFrame();
        for (const Writer& writer : writers) {
            writer.write();
            DrawFrame();
            ExpectFrameIsOneCallOverAllRows(mode, "mode " + std::to_string(mode) + " after " + writer.name);
        }
    }
}

}  // namespace
