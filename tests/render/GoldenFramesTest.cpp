// Golden hashes of whole frames: a handful of (object, draw mode, angles)
// cases in a checked-in table, so that a change to any pixel shows in git diff.
// A changed hash is a question to be answered in the commit message.
// QUORVANE_UPDATE_GOLDEN=1 rewrites the table.
#include <gtest/gtest.h>
#include <png.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/BandWorkers.h"
#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/ObjectFiles.h"
#include "mesh/SceneMesh.h"
#include "modelling/BuiltinObjects.h"
#include "modelling/Subdivision.h"
#include "modelling/Teaset.h"
#include "panel/ButtonTable.h"
#include "render/RenderFrame.h"
#include "app/FrameLoop.h"
#include "app/ProgramState.h"
#include "support/FramePng.h"

using namespace quorvane;

namespace {

const char* TablePath = QUORVANE_SOURCE_DIR "/tests/render/golden_frames.txt";

// The count is in pixels, four bytes each, hashed in memory order with the product wrapping at 64
// bits. The top byte counts too, although the PNG leaves it out, so two frames can look alike and
// still differ here. Changing either constant changes every entry of the table.
uint64_t Hash(const uint32_t* pixels, size_t count) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the pixel bytes
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (size_t i = 0; i < count * 4; ++i) {
        h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void LoadSample(const char* name) {
    const std::vector<uint8_t> bytes = FileBytes(std::string(QUORVANE_SOURCE_DIR "/samples/") + name);
    ObjectReadRecord read;
    BuildObjectFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), "", false, read);
    ASSERT_TRUE(TakeObjectRead(read, name)) << name;
    ASSERT_TRUE(LoadObjectFromFile()) << name;
    PrepareMesh(ButtonState(ButtonTexMapping));
}

void MakeObject(const std::string& object) {
    if (object == "torus") {
        LoadSample("torus.3ds");
    } else if (object == "icosphere") {
        LoadSample("icosphere.asc");
    } else if (object == "heart") {
        BuildHeart();
        PrepareMesh(ButtonState(ButtonTexMapping));
    } else if (object == "teapot") {
        BuildBezierSet(1, ButtonState(ButtonApproxTolerance), ButtonState(ButtonTexMapping));
    }
}

// A 320 x 300 render area as start-up leaves it before an object is fitted
// (the start zoom H / 2), with one difference on purpose: the bump map drawn
// from RandomState 0, the same map every run.
void StartTables() {
    ProgramStartRecord start;
    start.ScreenWidth = 720;  // render area 320 x 300
    start.ScreenHeight = 400;
    start.Seed = 0;
    ASSERT_TRUE(ResetProgramState(start));
    LightState.RandomState = 0;
    BuildBumpMap(ButtonState(ButtonBumps));
}

struct Case {
    std::string Object;
    int Mode, AngleY, AngleX;
    // The label of the case in the table, such as "torus mode 0 y 20 x 0". A change of wording
    // orphans the existing entries.
    std::string Key() const {
        std::ostringstream k;
        k << Object << " mode " << Mode << " y " << AngleY << " x " << AngleX;
        return k.str();
    }
};

// Cases of one object stand together, because the test rebuilds the mesh only when the name
// changes from one case to the next.
const std::vector<Case> Cases = {
    {"torus", 0, 20, 0},      {"torus", 1, 20, 0},  {"torus", 2, 20, 0},   {"torus", 3, 20, 0},
    {"torus", 4, 20, 0},      {"torus", 5, 20, 0},  {"torus", 6, 20, 0},   {"torus", 7, 20, 0},
    {"torus", 8, 20, 0},      {"torus", 9, 20, 0},  {"torus", 10, 20, 0},  {"torus", 11, 20, 0},
    {"torus", 12, 20, 0},     {"torus", 13, 20, 0}, {"torus", 14, 20, 0},  {"torus", 2, 90, 40},
    {"icosphere", 5, 7, 3},   {"heart", 2, 30, 0},  {"heart", 0, 200, 10}, {"teapot", 6, 50, 20},
    {"teapot", 8, 50, 20},
};

}  // namespace

TEST(GoldenFrames, FramesMatchTheTable) {
    std::map<std::string, std::string> table;
    {
        std::ifstream in(TablePath);
        for (std::string line; std::getline(in, line);) {
            const size_t bar = line.rfind(" = ");
            if (bar != std::string::npos) table[line.substr(0, bar)] = line.substr(bar + 3);
        }
    }
    StartTables();

    std::ostringstream written;
    std::string current;
    for (const Case& c : Cases) {
        if (c.Object != current) {
            MakeObject(c.Object);
            current = c.Object;
        }
        Buttons.PanelButtons[ButtonDrawMode].State = static_cast<uint8_t>(c.Mode);
        View.AngleY = c.AngleY;
        View.AngleX = c.AngleX;
        View.AngleZ = 0;
        // The same frame whatever the band workers and bands (0: one worker
        // for each processor): the table's hashes are those of two workers.
        for (const int workers : {2, 1, 3, 8, 0}) {
            SetBandWorkers(workers);
            DrawFrame();
            std::ostringstream hash;
            hash << std::hex << Hash(Layout.FrameBuffer, static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight);
            if (workers == 2) {
                written << c.Key() << " = " << hash.str() << "\n";
            }
            if (!std::getenv("QUORVANE_UPDATE_GOLDEN") && table[c.Key()] != hash.str()) {
                const std::string png = WriteFramePng(Layout.FrameBuffer, Layout.RenderWidth, Layout.RenderHeight, "golden " + c.Key());
                EXPECT_EQ(table[c.Key()], hash.str())
                    << c.Key() << " with " << workers << " workers; the frame drawn is in " << png;
            }
        }
    }
    SetBandWorkers(0);
    if (std::getenv("QUORVANE_UPDATE_GOLDEN")) {
        std::ofstream(TablePath) << "# object, draw mode, angles = FNV-1a hash of the 320 x 300 frame\n" << written.str();
    }
}

// The teapot's welded seams are faces of zero area. They must not turn into
// non-numbers anywhere: not in the normals, not in the vertices that "do
// displ." moves along them, and not in the arithmetic of any draw mode (a
// non-number born from finite values raises the invalid-operation flag,
// which one worker on this thread lets us read).
TEST(DegenerateFaces, TheTeapotMakesNoNonNumberInAnyModeNorAfterDisplacement) {
    StartTables();
    SetBandWorkers(1);
    BuildBezierSet(1, ButtonState(ButtonApproxTolerance), ButtonState(ButtonTexMapping));
    uint32_t seams = 0;
    for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
        const uint32_t* c = SceneMesh.Faces[f].Corner;
        seams += c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
    }
    ASSERT_GT(seams, 0u) << "the welded teapot should have faces that list a vertex twice";
    const auto finite = [](const Vec3* v, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || !std::isfinite(v[i].z)) return false;
        }
        return true;
    };
    for (const char* stage : {"as built", "after do displ."}) {
        SCOPED_TRACE(stage);
        EXPECT_TRUE(finite(SceneMesh.FaceNormals, SceneMesh.FaceCount));
        EXPECT_TRUE(finite(SceneMesh.VertexNormals, SceneMesh.VertexCount));
        EXPECT_TRUE(finite(SceneMesh.Vertices, SceneMesh.VertexCount));
        for (int mode = 0; mode < 15; ++mode) {
            Buttons.PanelButtons[ButtonDrawMode].State = static_cast<uint8_t>(mode);
            View.AngleY = 50;
            View.AngleX = 20;
            std::feclearexcept(FE_ALL_EXCEPT);
            DrawFrame();
            EXPECT_FALSE(std::fetestexcept(FE_INVALID)) << "mode " << mode;
            EXPECT_TRUE(finite(SceneMesh.ScreenVertices, SceneMesh.VertexCount)) << "mode " << mode;
            EXPECT_TRUE(finite(SceneMesh.ViewNormals, SceneMesh.VertexCount)) << "mode " << mode;
        }
        DisplaceMesh();
        PrepareMesh(ButtonState(ButtonTexMapping));
    }
    SetBandWorkers(0);
}

// What a failing golden case leaves to look at: the frame as the screen
// shows it, red, green and blue in their places, the top byte left out.
TEST(FramePng, WritesTheFrameAsTheScreenShowsIt) {
    // Blue is the lowest byte of a pixel and red the third, so 0x12345678 must come back as the
    // red, green, blue bytes 34 56 78.
    const uint32_t pixels[6] = {0xFF0000FFu, 0x0000FF00u, 0x00FF0000u, 0x12345678u, 0, 0xFFFFFFFFu};
    const std::string path = WriteFramePng(pixels, 3, 2, "frame png/test");
    ASSERT_NE(path, "");
    // The space and the slash of the title both become underscores, so a title cannot name a
    // subdirectory.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "frame_png_test.png");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path;
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    // Set after the header is read, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 3 x 2 pixels of 3 bytes make 18.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    const std::vector<uint8_t> expected = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00,
                                           0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(rgb, expected);
    std::remove(path.c_str());
}
