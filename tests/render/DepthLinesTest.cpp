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
            TextureImage[i] = 0xCD000000u | i;
        }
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
    DrawLineTextured({0, 3, 10, 100, 7}, {4, 3, 10, 104, 7}, TextureImage);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Pixel(x, 3), 0xCD000000u | (7 * 512 + 100 + x)) << x;
    }
}

TEST_F(DepthLinesTest, DepthIsInterpolatedAndTestedAlongTheLine) {
    // A steep line from depth 0 to 40 over 10 rows, behind a wall at depth 20
    // in rows 5 and below: it is seen in rows 0..4 only.
    for (int y = 5; y < RenderHeight; ++y) {
        for (int x = 0; x < RenderWidth; ++x) {
            DepthBuffer[y * RenderWidth + x] = 20 * 256;
        }
    }
    DrawLineTextured({2, 0, 0, 0, 0}, {5, 10, 40, 0, 0}, TextureImage);
    const auto rows = DrawnRows();
    EXPECT_EQ(rows, std::make_pair(0, 4));
    EXPECT_EQ(Depth(3, 4), 16 * 256);
    // The depth of a visited pixel that loses stays as it was.
    EXPECT_EQ(Depth(4, 8), 20 * 256);
}

}  // namespace
