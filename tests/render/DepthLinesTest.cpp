#include <random>
#include <vector>

#include "RenderFixture.h"
#include "render/DepthLines.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

class DepthLinesTest : public RenderArea {
protected:
    void SetUp() override {
        RenderArea::SetUp();
        for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
            Maps.TextureImage[i] = 0xCD000000u | i;
        }
        TextureImageWritten();
    }
    static void Gouraud(int x0, int y0, int x1, int y1, int16_t z = 10) {
        DrawLineGouraud({int16_t(x0), int16_t(y0), z, 200, 200, 200}, {int16_t(x1), int16_t(y1), z, 200, 200, 200});
    }
};

TEST_F(DepthLinesTest, ClassificationPixelSets) {
    struct Case {
        int x0, y0, x1, y1;
        PixelSet pixels;
    } cases[] = {
        {10, 10, 14, 10, {{10, 10}, {11, 10}, {12, 10}, {13, 10}}},  // horizontal
        {14, 10, 10, 10, {{10, 10}, {11, 10}, {12, 10}, {13, 10}}},  // from the left end either way
        {10, 10, 10, 10, {}},
        {5, 9, 5, 6, {{5, 6}, {5, 7}, {5, 8}}},  // vertical, from the upper end
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},  // diagonal
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}}},
        {3, 0, 0, 3, {{0, 3}, {1, 2}, {2, 1}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},  // steep, sx = 102
        {2, 5, 0, 0, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},  // shallow
        {5, 0, 0, 2, {{0, 2}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}},  // shallow up: sy = -102
        {0, 0, 64, 10, {}},                                      // an end at x = RenderWidth
        {0, -1, 20, 10, {}},                                     // an end at y = -1
        {63, 47, 60, 47, {{60, 47}, {61, 47}, {62, 47}}},
    };
    for (const Case& c : cases) {
        ClearArea();
        Gouraud(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(Drawn(), c.pixels) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

TEST_F(DepthLinesTest, GouraudColoursStepFromTheStart) {
    DrawLineGouraud({0, 0, 10, 0, 0, 0}, {4, 0, 10, 200, 100, 50});
    const uint32_t expected[] = {0x000000, 0x0C1932, 0x193264, 0x254B96};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Pixel(x, 0), expected[x]) << x;
    }
}

TEST_F(DepthLinesTest, TexturedLineSamplesTheTable) {
    // u from 100 to 104, v 7: one element per pixel, copied whole.
    DrawLineTextured({0, 3, 10, 100, 7}, {4, 3, 10, 104, 7}, Maps.TextureImage);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Pixel(x, 3), 0xCD000000u | (7 * 512 + 100 + x)) << x;
    }
}

TEST_F(DepthLinesTest, DepthIsInterpolatedAndTestedAlongTheLine) {
    // A steep line from depth 0 to 40 over 10 rows, behind a wall at depth 20
    // in rows 5 and below: it is seen in rows 0..4 only.
    for (int y = 5; y < Layout.RenderHeight; ++y) {
        for (int x = 0; x < Layout.RenderWidth; ++x) {
            Layout.DepthBuffer[y * Layout.RenderWidth + x] = 20 * 256;
        }
    }
    DrawLineTextured({2, 0, 0, 0, 0}, {5, 10, 40, 0, 0}, Maps.TextureImage);
    const auto rows = DrawnRows();
    EXPECT_EQ(rows, std::make_pair(0, 4));
    EXPECT_EQ(Depth(3, 4), 16 * 256);
    // The depth of a visited pixel that loses stays as it was.
    EXPECT_EQ(Depth(4, 8), 20 * 256);
}



TEST_F(DepthLinesTest, TwoBandsDrawWhatTheWholeAreaDraws) {
    // Overlapping lines of every slope, many on or across the band border
    // (rows 23 and 24), with depths that cross: the upper and the lower band,
    // in either order, leave the pixels and depths of one whole-area pass.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(-2, 65), y(14, 34), z(0, 60);
    struct Line {
        GouraudCorner a, b;
    };
    std::vector<Line> lines;
    for (int k = 0; k < 300; ++k) {
        const auto corner = [&] {
            return GouraudCorner{int16_t(x(random)), int16_t(y(random)), int16_t(z(random)),
                                 int16_t(k % 256), int16_t(3 * k % 256), int16_t(7 * k % 256)};
        };
        lines.push_back({corner(), corner()});
    }
    lines.push_back({{0, 23, 5, 1, 2, 3}, {60, 23, 5, 1, 2, 3}});  // along the last upper row
    lines.push_back({{0, 24, 5, 1, 2, 3}, {60, 24, 5, 1, 2, 3}});  // along the first lower row
    const auto draw = [&](RenderBand band, bool textured) {
        for (const Line& l : lines) {
            textured ? DrawLineTextured({l.a.x, l.a.y, l.a.z, l.a.c1, l.a.c2}, {l.b.x, l.b.y, l.b.z, l.b.c1, l.b.c2},
                                        Maps.TextureImage, band)
                     : DrawLineGouraud(l.a, l.b, band);
        }
    };
    const RenderBand upper{0, Layout.RenderHeight / 2}, lower{Layout.RenderHeight / 2, Layout.RenderHeight};
    const size_t pixels = size_t(Layout.RenderWidth) * Layout.RenderHeight;
    for (bool textured : {false, true}) {
        ClearArea();
        draw(RenderBand{0, Layout.RenderHeight}, textured);
        const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + pixels);
        const std::vector<uint32_t> depth(Layout.DepthBuffer, Layout.DepthBuffer + pixels);
        for (bool lowerFirst : {false, true}) {
            ClearArea();
            draw(lowerFirst ? lower : upper, textured);
            draw(lowerFirst ? upper : lower, textured);
            EXPECT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + pixels)) << textured << lowerFirst;
            EXPECT_EQ(depth, std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + pixels)) << textured << lowerFirst;
        }
    }
}

}  // namespace
