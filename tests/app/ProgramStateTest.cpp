/*
 * Checks that ResetProgramState brings a used program back to what a real start-up leaves.
 * Snapshot::Take turns the modules' global records into named numbers and draws one frame; the
 * test takes one after StartUp, lets ChangeEverything disturb the modules, resets, and compares a
 * second one. Both runs need the same size, seed, view and object, or they would differ for
 * reasons that have nothing to do with the reset. A further test covers a reset without an object
 * and one whose file cannot be read.
 */
#include "app/ProgramState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/Extras.h"
#include "app/FrameLoop.h"
#include "app/WindowProc.h"
#include "maps/Lighting.h"
#include "mesh/Buffers.h"
#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"
#include "modelling/BuiltinObjects.h"
#include "modelling/MeshEditing.h"
#include "modelling/ProfilePanel.h"
#include "modelling/Subdivision.h"
#include "panel/ButtonTable.h"
#include "platform/Platform.h"
#include "platform/PlatformBackend.h"

using namespace quorvane;

namespace {

// Mixes in one byte at a time by exclusive or and multiplication, so the order of the bytes
// counts. The last argument lets a hash go on from an earlier one.
uint64_t Hash(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
}

template <typename T>
uint64_t HashArray(const T* items, size_t count, uint64_t h = 1469598103934665603ull) {
    // A null array gives the starting value, the same as an empty one, so a mesh without optional
    // arrays can be hashed too.
    return items == nullptr ? h : Hash(items, sizeof(T) * count, h);
}

// What start-up leaves, as far as a frame and the records' key fields show
// it. Records are read field by field: their padding is not state.
struct Snapshot {
    std::vector<std::string> Fields;
    uint64_t Frame = 0;

    static Snapshot Take() {
        Snapshot s;
        // Each value is stored with its name, so that a failed comparison of the two lists prints
        // which record differs.
        auto put = [&s](const std::string& name, uint64_t value) { s.Fields.push_back(name + " " + std::to_string(value)); };
        // Packs two values into one number: 720 x 400 gives 720 * 65536 + 400 = 47186320.
        put("screen", Layout.ScreenWidth * 65536u + Layout.ScreenHeight);
        put("centre", Hash(Layout.ScreenCentre, sizeof(Layout.ScreenCentre)));
        put("zoom", Hash(&View.Zoom, sizeof(View.Zoom)));
        put("angles", (View.AngleY << 16) | (View.AngleX << 8) | View.AngleZ);
        put("pan", Hash(&View.ViewPan, sizeof(View.ViewPan)));
        put("cust", View.CustDragStart ^ (uint64_t(View.CustDragDelta) << 32));
        put("started", View.StartUpDone * 2 + View.DesignView);
        for (int b = 0; b < ButtonCount; ++b) {
            put("button " + std::to_string(b), Buttons.PanelButtons[b].State * 65536u + Buttons.PanelButtons[b].Pressed);
        }
        put("pending", Buttons.PendingAction);
        put("held", MeshEdit.HeldVertex + Hash(MeshEdit.HeldFace, sizeof(MeshEdit.HeldFace)) +
                        Hash(MeshEdit.HeldEdge, sizeof(MeshEdit.HeldEdge)) + MeshEdit.MarkerDrag);
        put("area", Hash(&MeshEdit.SubdivisionArea, sizeof(MeshEdit.SubdivisionArea)));
        put("profile", Hash(ProfileState.ProfilePoints, sizeof(ProfileState.ProfilePoints)));
        put("axis", Hash(ProfileState.AxisPoints, sizeof(ProfileState.AxisPoints)));
        put("segment", ProfileState.CurrentSegment + 256 * ProfileState.SegmentDrag +
                           Hash(ProfileState.SegmentAngles, sizeof(ProfileState.SegmentAngles)));
        put("displace", Displacement.DisplaceFactor + (uint64_t(Displacement.TexKeyColour) << 32));
        for (const LightSource& light : LightState.Lights) {
            put("light", Hash(light.Direction, sizeof(light.Direction)) + Hash(&light.MidColour, 8) +
                             Hash(&light.LowColour, 8) + Hash(&light.HighColour, 8) + light.PowerSelect);
        }
        put("random", LightState.RandomState);
        put("spot", Hash(LightState.SpotLight, sizeof(LightState.SpotLight)) +
                        Hash(LightState.LightDirection, sizeof(LightState.LightDirection)));
        put("overlays", Overlays.HelpVisible * 4 + Overlays.FrameRateVisible * 2 + Overlays.HelpKeyUsed);
        put("drags", Drags.RightDragActive + 2 * Drags.OrbitDrag.Active);
        put("mesh", SceneMesh.VertexCount * 65536u + SceneMesh.FaceCount);
        put("vertices", HashArray(SceneMesh.Vertices, SceneMesh.VertexCount));
        put("faces", HashArray(SceneMesh.Faces, SceneMesh.FaceCount));
        put("texcoords", HashArray(SceneMesh.TexCoords, SceneMesh.VertexCount));
        put("normals", HashArray(SceneMesh.VertexNormals, SceneMesh.VertexCount));
        put("aside", MeshStore.MeshAside.Held);
        put("file", ObjectFiles.ObjectFileSize + Hash(ObjectFiles.ObjectFilePath.data(), ObjectFiles.ObjectFilePath.size()));
        put("panel map", Hash(Maps.PanelBitmap, sizeof(Maps.PanelBitmap)));
        put("texture", Hash(Maps.TextureImage, sizeof(Maps.TextureImage)));
        put("light table", Hash(Maps.LightTable, sizeof(Maps.LightTable)));
        put("env table", Hash(Maps.EnvTable, sizeof(Maps.EnvTable)));
        put("bump map", Hash(Maps.BumpMap, sizeof(Maps.BumpMap)));
        // Drawn after the fields are read, so nothing the drawing changes can get into them.
        // Taking a snapshot is therefore not free of side effects.
        DrawFrame();
        // Four bytes a pixel, over the render area only; the rest of the buffer is not compared.
        s.Frame = Hash(Layout.FrameBuffer, size_t(Layout.RenderWidth) * Layout.RenderHeight * 4);
        return s;
    }
};

// Marks across the modules, as a session leaves them.
void ChangeEverything() {
    // A field added to Snapshot is only tested for being reset if something here changes it.
    View.Zoom *= 3;
    View.AngleY = 77;
    View.CustDragDelta = 0x00050006;
    PanView(10, -5);
    Buttons.PanelButtons[ButtonDrawMode].State = 4;
    Buttons.PanelButtons[ButtonEditMesh].State = 1;
    Buttons.PanelButtons[ButtonSetArea].Pressed = 1;
    Buttons.PendingAction = 7;
    MeshEdit.HeldVertex = 3;
    MeshEdit.HeldEdge[0] = 2;
    MeshEdit.SubdivisionArea.AreaCorner1[0] = 40;
    RandomizeLights();
    // The tables are built again after the lights change, so that they too differ from those of
    // the start.
    BuildLightTable();
    BuildEnvTable();
    LightState.SpotLight[0] = 12;
    ProfileState.ProfilePoints[2] = ProfilePoint{9, 9};
    ProfileState.CurrentSegment = 1;
    ProfileState.SegmentAngles[1] = SegmentAngle{5, 6};
    Displacement.DisplaceFactor = 1;
    Overlays.HelpVisible = true;
    Drags.RightDragActive = 1;
    // Exclusive or with 0xFF changes the entry whatever it held.
    Maps.BumpMap[100] ^= 0xFF;
    // Sets the loaded mesh aside before the heart is built, so the reset has both a held mesh and
    // a foreign scene to clear.
    SetMeshAside();
    BuildHeart();
    // Another size than the test's, so the reset has to make the buffers anew. The assertion
    // returns from this function only; the caller goes on.
    ASSERT_TRUE(CreateRenderBuffers(900, 500));
}

class ProgramState : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformOptions options;
        options.Headless = true;
        ASSERT_TRUE(PlatformStart(options));
        ASSERT_TRUE(PlatformCreateWindow(Width, Height + 30));
    }
    void TearDown() override { PlatformStop(); }
    static constexpr int Width = 720, Height = 400;
    // A fixed seed makes the random values the same in both runs.
    static constexpr uint16_t Seed = 0x2468;
    const std::string Torus = QUORVANE_SOURCE_DIR "/samples/torus.3ds";
};

// The real start-up (as main runs it) and ResetProgramState after a session
// changed every module: the same records, the same first frame.
class ProgramStart : public ProgramState, public ::testing::WithParamInterface<bool> {};

TEST_P(ProgramStart, ResetGivesWhatStartUpGives) {
    ProgramStartRecord start;
    start.ScreenWidth = Width;
    start.ScreenHeight = Height;
    start.DesignView = GetParam();
    start.Seed = Seed;
    start.ObjectPath = Torus.c_str();

    // A process that has run before: start-up from a reset of another start.
    ProgramStartRecord other;
    other.ScreenWidth = 500;
    other.ScreenHeight = 300;
    ASSERT_TRUE(ResetProgramState(other));
    // From here the steps of a real start are made one by one; the size, view and seed have to be
    // set before StartUp, which builds on them.
    ASSERT_TRUE(CreateRenderBuffers(Width, Height));
    View.DesignView = GetParam();
    SetRandomSeed(Seed);
    ASSERT_TRUE(StartUp(Torus.c_str()));
    const Snapshot started = Snapshot::Take();
    ASSERT_GT(SceneMesh.FaceCount, 0u);

    ChangeEverything();
    // Without a visible change first, the equality below would prove nothing about the reset.
    ASSERT_NE(Snapshot::Take().Fields, started.Fields);
    ASSERT_TRUE(ResetProgramState(start));
    const Snapshot reset = Snapshot::Take();
    // The fields are compared before the frame, as they name the record at fault while the frame
    // is a single number.
    EXPECT_EQ(reset.Fields, started.Fields);
    EXPECT_EQ(reset.Frame, started.Frame);
}

// Runs the comparison twice, with DesignView off and on.
INSTANTIATE_TEST_SUITE_P(DesignView, ProgramStart, ::testing::Bool());

// Without an object the reset leaves nothing the object files or the mesh
// held; a refused file fails the reset with the exit code of start-up.
TEST_F(ProgramState, ResetWithoutAnObjectFreesWhatTheModulesHeld) {
    ProgramStartRecord start;
    start.ScreenWidth = Width;
    start.ScreenHeight = Height;
    start.ObjectPath = Torus.c_str();
    ASSERT_TRUE(ResetProgramState(start));
    // Gives the reset more to free than the loaded object: a mesh held aside and a built one in
    // the scene.
    SetMeshAside();
    BuildHeart();
    start.ObjectPath = nullptr;
    ASSERT_TRUE(ResetProgramState(start));
    EXPECT_EQ(SceneMesh.VertexCount, 0u);
    EXPECT_EQ(SceneMesh.FaceCount, 0u);
    EXPECT_EQ(SceneMesh.Vertices, nullptr);
    EXPECT_FALSE(MeshStore.MeshAside.Held);
    EXPECT_TRUE(ObjectFiles.FileObject.Triangles.empty());
    EXPECT_TRUE(ObjectFiles.ObjectFilePath.empty());
    EXPECT_TRUE(View.StartUpDone);
    // The division is done in whole numbers before the conversion, so an odd height is rounded
    // down.
    EXPECT_EQ(View.Zoom, float(Layout.RenderHeight / 2));
    // No seed was set in the record, and the reset must not mark one as given.
    EXPECT_EQ(LightState.GivenSeed.Given, false);

    start.ObjectPath = QUORVANE_SOURCE_DIR "/samples/no such file.3ds";
    EXPECT_FALSE(ResetProgramState(start));
    EXPECT_EQ(View.StartUpExitCode, 1);
}

}  // namespace
