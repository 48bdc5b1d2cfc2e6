// Golden hashes of whole frames at the size of a real screen: UV spheres of
// 4,000 and 64,000 faces in every draw mode, an odd-sized area, a zoom that
// puts the sphere past every edge, and motion blur over several frames. The
// image and the depths are both hashed, so that a change in how the frame is
// cleared, split into bands or drawn shows even where the picture hides it.
// QUORVANE_UPDATE_GOLDEN=1 rewrites the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/BandWorkers.h"
#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"
#include "render/RenderFrame.h"
#include "app/FrameLoop.h"
#include "app/ProgramState.h"
#include "support/FramePng.h"
#include "support/UvSphere.h"

using namespace quorvane;

namespace {

const char* TablePath = QUORVANE_SOURCE_DIR "/tests/render/large_frames.txt";

uint64_t Hash(const uint32_t* words, size_t count) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    for (size_t i = 0; i < count * 4; ++i) {
        h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
}

struct Case {
    std::string Object;  // "sphere4k" or "sphere64k"
    int ScreenWidth, ScreenHeight;
    float ZoomFactor;    // times half the render height
    int Mode, AngleY, AngleX;
    int BlurFrames;      // 0: one frame, blur off; n: n frames with blur on, turning by 1
    std::string Key() const {
        std::ostringstream k;
        k << Object << " " << ScreenWidth << "x" << ScreenHeight << " zoom " << ZoomFactor << " mode " << Mode
          << " y " << AngleY << " x " << AngleX;
        if (BlurFrames > 0) {
            k << " blur " << BlurFrames;
        }
        return k.str();
    }
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (int mode = 0; mode < 15; ++mode) {
        cases.push_back({"sphere4k", 1920, 1080, 1, mode, 20, 0, 0});
    }
    for (int mode : {0, 1, 2, 5, 10}) {
        cases.push_back({"sphere4k", 1921, 1081, 1, mode, 33, 7, 0});
    }
    for (int mode = 0; mode <= 10; ++mode) {
        cases.push_back({"sphere4k", 1920, 1080, 3.5f, mode, 70, 12, 0});
    }
    for (int mode : {0, 2, 5}) {
        cases.push_back({"sphere4k", 1920, 1080, 1, mode, 5, 3, 4});
    }
    for (int mode = 0; mode < 15; ++mode) {
        cases.push_back({"sphere64k", 1920, 1080, 1, mode, 50, 30, 0});
    }
    cases.push_back({"sphere64k", 1920, 1080, 1, 2, 90, 200, 3});
    return cases;
}

}  // namespace

TEST(GoldenLargeFrames, SpheresMatchTheTable) {
    std::map<std::string, std::string> table;
    {
        std::ifstream in(TablePath);
        for (std::string line; std::getline(in, line);) {
            const size_t bar = line.rfind(" = ");
            if (bar != std::string::npos) table[line.substr(0, bar)] = line.substr(bar + 3);
        }
    }
    // Start-up's state for the first case's screen, with the bump map drawn
    // from RandomState 0: the same map every run.
    ProgramStartRecord start;
    start.ScreenWidth = Cases().front().ScreenWidth;
    start.ScreenHeight = Cases().front().ScreenHeight;
    start.Seed = 0;
    ASSERT_TRUE(ResetProgramState(start));
    LightState.RandomState = 0;
    BuildBumpMap(ButtonState(ButtonBumps));

    std::ostringstream written;
    std::string object;
    int screenWidth = start.ScreenWidth, screenHeight = start.ScreenHeight;
    for (const Case& c : Cases()) {
        if (c.ScreenWidth != screenWidth || c.ScreenHeight != screenHeight) {
            ASSERT_TRUE(CreateRenderBuffers(c.ScreenWidth, c.ScreenHeight));
            screenWidth = c.ScreenWidth;
            screenHeight = c.ScreenHeight;
        }
        if (c.Object != object) {
            c.Object == "sphere4k" ? MakeSphere(40, 50) : MakeSphere(160, 200);
            object = c.Object;
        }
        View.Zoom = float(Layout.RenderHeight / 2) * c.ZoomFactor;
        Buttons.PanelButtons[ButtonDrawMode].State = uint8_t(c.Mode);
        Buttons.PanelButtons[ButtonMotionBlur].State = c.BlurFrames > 0 ? 0 : 1;
        View.AngleY = c.AngleY;
        View.AngleX = c.AngleX;
        View.AngleZ = 0;
        const size_t pixels = size_t(Layout.RenderWidth) * Layout.RenderHeight;
        // The same frame whatever the band workers and bands (0: one worker
        // for each processor): the table's hashes are those of two workers.
        for (const int workers : {2, 1, 3, 8, 0}) {
            SetBandWorkers(workers);
            View.AngleY = c.AngleY;
            if (c.BlurFrames > 0) {
                FillWords(Layout.FrameBuffer, uint32_t(pixels), 0);
            }
            for (int frame = 0; frame < std::max(c.BlurFrames, 1); ++frame) {
                DrawFrame();
                View.AngleY = (View.AngleY + 1) & 255;
            }
            std::ostringstream hash;
            hash << std::hex << Hash(Layout.FrameBuffer, pixels) << " " << Hash(Layout.DepthBuffer, pixels);
            if (workers == 2) {
                written << c.Key() << " = " << hash.str() << "\n";
            }
            if (!std::getenv("QUORVANE_UPDATE_GOLDEN") && table[c.Key()] != hash.str()) {
                const std::string png = WriteFramePng(Layout.FrameBuffer, Layout.RenderWidth, Layout.RenderHeight, "large " + c.Key());
                EXPECT_EQ(table[c.Key()], hash.str())
                    << c.Key() << " with " << workers << " workers; the frame drawn is in " << png;
            }
        }
    }
    SetBandWorkers(0);
    FreeMesh();
    SceneMesh.VertexCount = SceneMesh.FaceCount = 0;
    if (std::getenv("QUORVANE_UPDATE_GOLDEN")) {
        std::ofstream(TablePath) << "# object, screen, zoom, draw mode, angles = FNV-1a hashes of the frame and of "
                                    "its depths\n"
                                 << written.str();
    }
}
