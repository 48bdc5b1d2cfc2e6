#include "render/FillBump.h"
#include "render/FillRows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mesh/Buffers.h"
#include "render/RenderFrame.h"

using namespace quorvane;

namespace {

// Every environment element names its own position, so a pixel shows where
// it was looked up.
uint32_t EnvMarker(int row, int column) { return 0xFF000000u | static_cast<uint32_t>(row << 9 | column); }

class FillBump : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateRenderBuffers(464, 148));  // 64 x 48
        FillWords(Layout.DepthBuffer, 64 * 48, DepthClearInteger);
        for (int r = 0; r < MapSize; ++r) {
            for (int c = 0; c < MapSize; ++c) {
                Maps.EnvTable[r * MapSize + c] = EnvMarker(r, c);
            }
        }
        std::fill(Maps.BumpMap, Maps.BumpMap + MapElements, uint8_t{0});
        BumpMapWritten();
        EnvTableWritten();
    }
    // One pixel at (5, 5), depth 100, drawn by the frame's fill from a
    // triangle whose corners all have the given whole table coordinates.
    uint32_t Pixel(int ut, int vt, int ue, int ve) {
        const auto at = [&](int16_t x, int16_t y) {
            return BumpCorner{x, y, 100, int16_t(ut), int16_t(vt), int16_t(ue), int16_t(ve)};
        };
        Layout.DepthBuffer[5 * 64 + 5] = DepthClearInteger;
        Fill(at(5, 5), at(6, 5), at(5, 6), {0, 48});
        return Layout.FrameBuffer[5 * 64 + 5];
    }
    // The triangle as a frame draws it: the slopes built from BumpMap first.
    static void Fill(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c, RenderBand band) {
        BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
        FillTriangleBumpSloped(a, b, c, BumpTables.BumpSlopes, Maps.EnvTable, band);
    }
    void TearDown() override { std::fill(BumpTables.BumpSlopes, BumpTables.BumpSlopes + MapElements, 0u); }
};

TEST_F(FillBump, RuleStepsTableCoordinatesAt255RateRoundedToNearest) {
    struct Case {
        int attribute, from, to, count;
        int32_t edge, span;
    };
    const Case cases[] = {
        {BumpUt, 0, 100, 10, 2550, 10},  // 255, not 256, per row
        {BumpUt, 0, 1, 2, 128, 0},       // 127.5 -> 128, ties to even
        {BumpVe, 0, 3, 2, 382, 2},       // 382.5 -> 382
        {BumpVt, 0, -1, 2, -128, 0},
        {BumpDepth, 0, 1, 3, 85, 0},     // depth truncates: 256 / 3
        {BumpDepth, 0, -1, 3, -85, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlainEdgeStep<BumpRule>(c.attribute, c.from, c.to, c.count), c.edge) << c.attribute << " " << c.to;
    }
    struct SpanCase {
        int attribute;
        Fixed8 left, right;
        int32_t dx, step;
    };
    const SpanCase spans[] = {
        {BumpUt, 0, 2555, 10, 256},   // 255.5 -> 256
        {BumpUe, 0, 2565, 10, 256},   // 256.5 -> 256
        {BumpVe, 0, 2575, 10, 258},   // 257.5 -> 258
        {BumpVt, 0, -2555, 10, -256},
        {BumpDepth, 0, 2555, 10, 255},  // truncated
        {BumpDepth, 0, -2555, 10, -255},
        {BumpUt, 0, INT32_MAX, 1, INT32_MIN},  // out of the 32-bit range as a float
    };
    for (const SpanCase& s : spans) {
        EXPECT_EQ(PlainSpanStep<BumpRule>(s.attribute, s.left, s.right, s.dx), s.step) << s.attribute << " " << s.right;
    }
}

TEST_F(FillBump, OneBumpDisplacesTheLookupAroundIt) {
    Maps.BumpMap[10 * MapSize + 10] = 200;
    BumpMapWritten();
    struct Case {
        int row, column;          // bump position (vt, ut)
        int envRow, envColumn;    // expected lookup
    };
    const int ue = 300, ve = 250;  // undisplaced: row 300, column 250
    const Case cases[] = {
        {10, 9, 300, 50},    // right neighbour is the bump: -200 columns
        {10, 11, 300, 450},  // left neighbour: +200 columns
        {9, 10, 100, 250},   // lower neighbour: -200 rows
        {11, 10, 500, 250},  // upper neighbour: +200 rows
        {10, 10, 300, 250},  // on the bump itself the slopes are 0
        {9, 9, 300, 250},
        {12, 10, 300, 250},
        {10, 8, 300, 250},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pixel(c.column, c.row, ue, ve), EnvMarker(c.envRow, c.envColumn)) << c.row << "," << c.column;
        Layout.DepthBuffer[5 * 64 + 5] = DepthClearInteger;
    }
}

TEST_F(FillBump, OutsideTheTableIsBlackWithTheDepthRecorded) {
    Maps.BumpMap[10 * MapSize + 10] = 200;
    BumpMapWritten();
    struct Case {
        int ut, vt, ue, ve;
    };
    const Case cases[] = {
        {11, 10, 300, 400},  // column 400 + 200
        {9, 10, 300, 150},   // column 150 - 200
        {10, 11, 350, 100},  // row 350 + 200
        {10, 9, 100, 100},   // row 100 - 200
        {0, 0, 100, -1},     // a coordinate drifted below 0 is far outside
        {0, 0, -1, 100},
        {0, 0, 512, 100},
    };
    for (const Case& c : cases) {
        Layout.FrameBuffer[5 * 64 + 5] = 0x12345678;
        EXPECT_EQ(Pixel(c.ut, c.vt, c.ue, c.ve), 0u) << c.ut << " " << c.ue << " " << c.ve;
        EXPECT_EQ(static_cast<int32_t>(Layout.DepthBuffer[5 * 64 + 5]), 100 * 256);
        Layout.DepthBuffer[5 * 64 + 5] = DepthClearInteger;
    }
}

TEST_F(FillBump, TextureCoordinatesNear512ReadAcrossTheBorder) {
    struct Case {
        int bumpRow, bumpColumn;  // the one bump
        int ut, vt;               // bump position looked at
        int envRow, envColumn;
    };
    const Case cases[] = {
        {11, 0, 511, 10, 300, 50},   // right of column 511 is the next row's first
        {10, 511, 0, 11, 300, 450},  // left of column 0 is the row above's last
        {0, 5, 5, 511, 100, 250},    // below row 511 is row 0
        {511, 5, 5, 0, 500, 250},    // above row 0 is row 511
        {11, 1, 512, 10, 300, 50},   // column 512 is (11, 0), right of it (11, 1)
    };
    for (const Case& c : cases) {
        std::fill(Maps.BumpMap, Maps.BumpMap + MapElements, uint8_t{0});
        Maps.BumpMap[c.bumpRow * MapSize + c.bumpColumn] = 200;
        BumpMapWritten();
        EXPECT_EQ(Pixel(c.ut, c.vt, 300, 250), EnvMarker(c.envRow, c.envColumn)) << c.bumpRow << "," << c.bumpColumn;
        Layout.DepthBuffer[5 * 64 + 5] = DepthClearInteger;
    }
}

TEST_F(FillBump, FlatMapShowsTheEnvironmentMirroredAndCoversRows10To29) {
    std::fill(Maps.BumpMap, Maps.BumpMap + MapElements, uint8_t{77});
    BumpMapWritten();
    // Constant environment coordinates (ue 100, ve 300): draw mode 3 would
    // show row 300, column 100; the bump filler swaps them.
    const BumpCorner a = {5, 10, 50, 0, 0, 100, 300};
    const BumpCorner b = {40, 20, 50, 200, 0, 100, 300};
    const BumpCorner c = {10, 30, 50, 0, 200, 100, 300};
    Fill(a, b, c, {0, 48});
    int firstRow = -1, lastRow = -1;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t p = Layout.FrameBuffer[y * 64 + x];
            if (p != 0) {
                EXPECT_EQ(p, EnvMarker(100, 300)) << x << "," << y;
                EXPECT_EQ(static_cast<int32_t>(Layout.DepthBuffer[y * 64 + x]), 50 * 256);
                firstRow = firstRow < 0 ? y : firstRow;
                lastRow = y;
            }
        }
    }
    // Row 10 is visited, but there both edges stand at the top corner's
    // column: an empty span. Row 30 is never visited.
    EXPECT_EQ(firstRow, 11);
    EXPECT_EQ(lastRow, 29);
}

TEST_F(FillBump, NearerDepthWinsAndTheBandLimitsRows) {
    std::fill(Maps.BumpMap, Maps.BumpMap + MapElements, uint8_t{77});
    BumpMapWritten();
    const BumpCorner a = {0, 0, 50, 0, 0, 1, 1};
    const BumpCorner b = {63, 0, 50, 0, 0, 1, 1};
    const BumpCorner c = {0, 47, 50, 0, 0, 1, 1};
    Fill(a, b, c, {0, 24});
    EXPECT_EQ(Layout.FrameBuffer[23 * 64 + 0], EnvMarker(1, 1));
    EXPECT_EQ(Layout.FrameBuffer[24 * 64 + 0], 0u);
    // Behind what is there: nothing changes.
    const BumpCorner d = {0, 0, 60, 0, 0, 2, 2};
    const BumpCorner e = {63, 0, 60, 0, 0, 2, 2};
    const BumpCorner f = {0, 47, 60, 0, 0, 2, 2};
    Fill(d, e, f, {0, 48});
    EXPECT_EQ(Layout.FrameBuffer[10 * 64 + 0], EnvMarker(1, 1));
    EXPECT_EQ(Layout.FrameBuffer[30 * 64 + 0], EnvMarker(2, 2));
}

}  // namespace
