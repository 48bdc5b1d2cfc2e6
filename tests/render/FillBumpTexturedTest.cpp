#include "render/FillBumpTextured.h"
#include "render/FillRows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mesh/Buffers.h"
#include "render/RenderFrame.h"

using namespace quorvane;

namespace {

class FillBumpTextured : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateRenderBuffers(464, 148));  // 64 x 48
        FillWords(Layout.DepthBuffer, 64 * 48, DepthClearInteger);
        std::fill(Maps.BumpMap, Maps.BumpMap + MapElements, uint8_t{0});
        std::fill(Maps.TextureImage, Maps.TextureImage + MapElements, 0xFFFFFFFFu);
        TextureImageWritten();
        BumpMapWritten();
        // Row r, column c of the environment: blue r + 1, green c + 1 (below 254).
        for (int r = 0; r < MapSize; ++r) {
            for (int c = 0; c < MapSize; ++c) {
                Maps.EnvTable[r * MapSize + c] = 0xFF800000u | static_cast<uint32_t>((c % 254 + 1) << 8 | (r % 254 + 1));
            }
        }
        EnvTableWritten();
    }
    // One pixel at (5, 5), depth 100, from a triangle whose corners all have
    // the given whole coordinates. The frame's fill reads the texture at the
    // bump coordinates, so separate texture coordinates go through the twin.
    uint32_t Pixel(int ut, int vt, int ue, int ve, int us, int vs) {
        const auto at = [&](int16_t x, int16_t y) {
            return BumpTexturedCorner{x,           y,           100,         int16_t(ut), int16_t(vt),
                                      int16_t(ue), int16_t(ve), int16_t(us), int16_t(vs)};
        };
        Layout.DepthBuffer[5 * 64 + 5] = DepthClearInteger;
        FillTriangleBumpTexturedScalar(at(5, 5), at(6, 5), at(5, 6), Maps.BumpMap, Maps.EnvTable, Maps.TextureImage, {0, 48});
        return Layout.FrameBuffer[5 * 64 + 5];
    }
    // The triangle as a frame draws it: slopes and texels built first.
    static void Fill(const BumpTexturedCorner& a, const BumpTexturedCorner& b, const BumpTexturedCorner& c) {
        BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
        BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, 0, MapElements);
        FillTriangleBumpTexturedJoined(a, b, c, BumpTables.BumpSlopeTexels, Maps.EnvTable, {0, 48});
    }
    void TearDown() override {
        std::fill(BumpTables.BumpSlopes, BumpTables.BumpSlopes + MapElements, 0u);
        std::fill(BumpTables.BumpSlopeTexels, BumpTables.BumpSlopeTexels + MapElements, uint64_t{0});
    }
};

// The environment element (row, column) under a white texel: every byte one
// step darker, byte 3 included.
uint32_t Seen(int row, int column) { return 0xFE7F0000u | static_cast<uint32_t>(column << 8 | row); }

TEST_F(FillBumpTextured, RuleDividesByDyOver255AndRoundsEveryRowStep) {
    // 1 x 255 / 2 = 127.5: through the reciprocal of dy it rounds to 128,
    // divided by dy / 255 it falls just short and gives 127.
    EXPECT_EQ(PlainEdgeStep<BumpTexturedRule>(BumpUt, 0, 1, 2), 127);
    EXPECT_EQ(PlainEdgeStep<BumpRule>(BumpUt, 0, 1, 2), 128);
    EXPECT_EQ(PlainEdgeStep<BumpTexturedRule>(BumpTexturedVs, 0, 100, 10), 2550);
    EXPECT_EQ(PlainEdgeStep<BumpTexturedRule>(BumpDepth, 0, 1, 3), 85);  // depth edges truncate
    // Across a row the depth rounds like the coordinates: 255.5 -> 256.
    EXPECT_EQ(PlainSpanStep<BumpTexturedRule>(BumpDepth, 0, 2555, 10), 256);
    EXPECT_EQ(PlainSpanStep<BumpTexturedRule>(BumpTexturedUs, 0, 2565, 10), 256);
    EXPECT_EQ(PlainSpanStep<BumpTexturedRule>(BumpDepth, 0, INT32_MAX, 1), INT32_MIN);
}

TEST_F(FillBumpTextured, BumpAndTextureUseTheirOwnCoordinates) {
    Maps.BumpMap[10 * MapSize + 10] = 200;
    BumpMapWritten();
    for (int c = 0; c < MapSize; ++c) {
        Maps.TextureImage[20 * MapSize + c] = 0;  // texture row 20 is black
    }
    TextureImageWritten();
    struct Lookup {
        int ut, vt, ue, ve, us, vs;
        uint32_t expected;
    };
    const Lookup lookups[] = {
        {9, 10, 100, 250, 0, 0, Seen(100, 50)},   // right neighbour is the bump: -200 columns
        {10, 9, 220, 100, 0, 0, Seen(20, 100)},   // lower neighbour: -200 rows
        {9, 10, 100, 250, 3, 20, 0},              // black texel
        {0, 0, 100, 100, 512, 19, 0},             // texture (19, 512) wraps to (20, 0)
        {0, 0, 100, 100, 7, 19, Seen(100, 100)},
    };
    for (const Lookup& l : lookups) {
        EXPECT_EQ(Pixel(l.ut, l.vt, l.ue, l.ve, l.us, l.vs), l.expected)
            << l.ut << " " << l.vt << " " << l.us << " " << l.vs;
    }
}

TEST_F(FillBumpTextured, OutsideTheTableIsBlackWithTheDepthRecorded) {
    Maps.BumpMap[10 * MapSize + 10] = 200;
    BumpMapWritten();
    const int cases[][4] = {
        {11, 10, 100, 400},  // ut, vt, ue, ve: column 400 + 200
        {10, 9, 100, 100},   // row 100 - 200
        {0, 0, -1, 100},
    };
    for (const auto& c : cases) {
        Layout.FrameBuffer[5 * 64 + 5] = 0x12345678;
        EXPECT_EQ(Pixel(c[0], c[1], c[2], c[3], 0, 0), 0u);
        EXPECT_EQ(static_cast<int32_t>(Layout.DepthBuffer[5 * 64 + 5]), 100 * 256);
    }
}

TEST_F(FillBumpTextured, FlatMapWhiteTextureIsTheMirroredLookupOneStepDarker) {
    std::fill(Maps.BumpMap, Maps.BumpMap + MapElements, uint8_t{90});
    BumpMapWritten();
    const BumpTexturedCorner a = {5, 10, 50, 0, 0, 100, 30, 0, 0};
    const BumpTexturedCorner b = {40, 20, 50, 200, 0, 100, 30, 200, 0};
    const BumpTexturedCorner c = {10, 30, 50, 0, 200, 100, 30, 0, 200};
    Fill(a, b, c);
    for (int y = 0; y < 48; ++y) {
        bool drawn = false;
        for (int x = 0; x < 64; ++x) {
            const uint32_t p = Layout.FrameBuffer[y * 64 + x];
            if (p != 0) {
                drawn = true;
                EXPECT_EQ(p, Seen(100, 30)) << x << "," << y;  // row ue, column ve
            }
        }
        EXPECT_EQ(drawn, y >= 11 && y <= 29) << y;
    }

    // A black texture: black wherever the depth test passes, depth stored.
    std::fill(Maps.TextureImage, Maps.TextureImage + MapElements, 0u);
    TextureImageWritten();
    const BumpTexturedCorner d = {0, 0, 40, 0, 0, 100, 30, 0, 0};
    const BumpTexturedCorner e = {63, 0, 40, 0, 0, 100, 30, 0, 0};
    const BumpTexturedCorner f = {0, 47, 40, 0, 0, 100, 30, 0, 0};
    Fill(d, e, f);
    EXPECT_EQ(Layout.FrameBuffer[20 * 64 + 10], 0u);
    EXPECT_EQ(static_cast<int32_t>(Layout.DepthBuffer[20 * 64 + 10]), 40 * 256);
}

}  // namespace
