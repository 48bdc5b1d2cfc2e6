/*
 * Pins down which pixels DrawRun and DrawLine write. The table tests clear the render area before
 * each case, draw, and compare the set of drawn coordinates with the expected one. The last test
 * draws into a buffer of its own and expects the render area to stay empty.
 */
#include <set>
#include <vector>

#include "RenderFixture.h"
#include "render/Lines.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

class LinesTest : public RenderArea {
protected:
    void SetUp() override {
        RenderArea::SetUp();
        // Copies Layout's pointer and width, so it must follow the base SetUp.
        target = LineTarget{Layout.FrameBuffer, static_cast<uint32_t>(Layout.RenderWidth)};
    }
    LineTarget target;
};

TEST_F(LinesTest, RunsNeverIncludeTheirLargerEnd) {
    struct Case {
        int xa, xb;
        // Both inclusive: 9 and 2 in either order give 2..8, yet 5 to 5 still draws pixel 5.
        int first, last;
    } cases[] = {{5, 5, 5, 5}, {5, 6, 5, 5}, {9, 2, 2, 8}, {0, 10, 0, 9}};
    for (const Case& c : cases) {
        ClearArea();
        DrawRun(target, c.xa, c.xb, 3);
        PixelSet expected;
        for (int x = c.first; x <= c.last; ++x) {
            expected.insert({x, 3});
        }
        EXPECT_EQ(Drawn(), expected) << c.xa << ".." << c.xb;
        EXPECT_EQ(Pixel(c.first, 3), 0x0000FF00u);
    }
}

TEST_F(LinesTest, LinePixelSets) {
    // Steep lines keep both ends; flat ones lose their larger x: 0,0 to 10,1 draws 0..4, then
    // 5..9, without 10.
    struct Case {
        int x0, y0, x1, y1;
        PixelSet pixels;
    } cases[] = {
        {4, 4, 4, 4, {{4, 4}}},
        {0, 0, 0, 5, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}},
        {0, 5, 0, 0, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}},
        {10, 0, 0, 1, {{5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {0, 0, 10, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}},
        {2, 7, 6, 7, {{2, 7}, {3, 7}, {4, 7}, {5, 7}}},  // a horizontal line omits its right end
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
    };
    for (const Case& c : cases) {
        ClearArea();
        DrawLine(target, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(Drawn(), c.pixels) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

TEST_F(LinesTest, RectangleHasAllFourCorners) {
    DrawLine(target, 3, 3, 20, 3);
    DrawLine(target, 3, 12, 20, 12);
    // The horizontals stop at x 19, so the verticals must supply both right corners.
    DrawLine(target, 3, 3, 3, 12);
    DrawLine(target, 20, 3, 20, 12);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{3, 3}, {20, 3}, {3, 12}, {20, 12}}) {
        EXPECT_EQ(Pixel(x, y), 0x0000FF00u) << x << "," << y;
    }
}

TEST_F(LinesTest, OtherTargetsAreAddressedWithTheirStride) {
    // Static storage starts zeroed, which the check of row 4 relies on.
    static uint32_t panel[400 * 5];
    DrawLine(LineTarget{panel, 400}, 390, 1, 390, 3);
    EXPECT_EQ(panel[1 * 400 + 390], 0x0000FF00u);
    EXPECT_EQ(panel[3 * 400 + 390], 0x0000FF00u);
    EXPECT_EQ(panel[4 * 400 + 390], 0u);
    EXPECT_TRUE(Drawn().empty());
}

}  // namespace
