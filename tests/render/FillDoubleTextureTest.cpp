#include "render/FillDoubleTexture.h"
#include "render/FillRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "mesh/Buffers.h"
#include "render/RenderFrame.h"

using namespace quorvane;

namespace {

// A table element that names its position in bytes 0 and 1 (row and column
// below 254, plus 1) and is 0x80 in byte 2. Under a white partner each byte
// b becomes b - 1, so the pixel reads Seen(row, column).
uint32_t Marker(int row, int column) {
    return 0xFF800000u | static_cast<uint32_t>((column % 254 + 1) << 8 | (row % 254 + 1));
}
uint32_t Seen(int row, int column) { return 0xFF7F0000u | static_cast<uint32_t>(column << 8 | row); }

void FillMarkers(uint32_t* table) {
    for (int r = 0; r < MapSize; ++r) {
        for (int c = 0; c < MapSize; ++c) {
            table[r * MapSize + c] = Marker(r, c);
        }
    }
}

class FillDoubleTexture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateRenderBuffers(464, 148));  // 64 x 48
        FillWords(Layout.DepthBuffer, 64 * 48, DepthClearInteger);
    }
    // One pixel at (5, 5), depth 100, from two ends with whole coordinates.
    uint32_t Pixel(int ut, int vt, int ue, int ve) {
        Layout.DepthBuffer[5 * 64 + 5] = DepthClearInteger;
        const DoubleTextureEnd a = {5, {100 * 256, ut * 256, vt * 256, ue * 256, ve * 256}};
        DoubleTextureEnd b = a;
        b.x = 6;
        DoubleTextureSpan(5, a, b, Maps.EnvTable, Maps.TextureImage, {0, 48});
        return Layout.FrameBuffer[5 * 64 + 5];
    }
};

TEST_F(FillDoubleTexture, LooksUpBothTablesWithWrapAtTheBorder) {
    struct Case {
        bool textureMarked;  // else the environment carries the markers
        int ut, vt, ue, ve;
        uint32_t expected;
    };
    const Case cases[] = {
        {true, 3, 7, 400, 400, Seen(7, 3)},   // texture: row vt, column ut
        {true, 512, 10, 0, 0, Seen(11, 0)},   // column 512 wraps into the next row
        {true, 5, 512, 0, 0, Seen(0, 5)},     // row 512 wraps to the top
        {false, 400, 400, 3, 7, Seen(7, 3)},  // environment: row ve, column ue
        {false, 0, 0, 512, 511, Seen(0, 0)},  // (511, 512) is element 262144: the first
    };
    for (const Case& c : cases) {
        FillMarkers(c.textureMarked ? Maps.TextureImage : Maps.EnvTable);
        std::fill(c.textureMarked ? Maps.EnvTable : Maps.TextureImage,
                  (c.textureMarked ? Maps.EnvTable : Maps.TextureImage) + MapElements, 0xFFFFFFFFu);
        EnvTableWritten();
        TextureImageWritten();
        EXPECT_EQ(Pixel(c.ut, c.vt, c.ue, c.ve), c.expected) << c.ut << " " << c.vt << " " << c.ue << " " << c.ve;
    }
}

TEST_F(FillDoubleTexture, MultipliesBytesAndSetsByte3) {
    struct Case {
        uint32_t environment, texel, expected;
    };
    const Case cases[] = {
        {0x00FF0180, 0xFFFFFFFF, 0xFFFE007F},  // white texture: one step darker, 255 -> 254, 1 -> 0
        {0x00FF0180, 0x00000000, 0xFF000000},  // black texture
        {0x00000000, 0xFFFFFFFF, 0xFF000000},  // black environment
        {0x00804020, 0x00808080, 0xFF402010},  // halves
    };
    for (const Case& c : cases) {
        std::fill(Maps.EnvTable, Maps.EnvTable + MapElements, c.environment);
        std::fill(Maps.TextureImage, Maps.TextureImage + MapElements, c.texel);
        TextureImageWritten();
        EnvTableWritten();
        EXPECT_EQ(Pixel(1, 2, 3, 4), c.expected) << std::hex << c.environment << " " << c.texel;
    }
}

TEST_F(FillDoubleTexture, EdgesStepAt255RateAndRowsRoundTheirSteps) {
    FillMarkers(Maps.TextureImage);
    std::fill(Maps.EnvTable, Maps.EnvTable + MapElements, 0xFFFFFFFFu);
    EnvTableWritten();
    TextureImageWritten();
    // Column 0 is the long edge, vt from 0 to 20 over 20 rows: 255 a row, so
    // row 10 + k reads texture row k - 1.
    const DoubleTextureCorner a = {0, 10, 50, 0, 0, 0, 0};
    const DoubleTextureCorner b = {30, 20, 50, 100, 10, 0, 0};
    const DoubleTextureCorner c = {0, 30, 50, 0, 20, 0, 0};
    FillTriangleDoubleTexture(a, b, c, Maps.EnvTable, Maps.TextureImage, {0, 48});
    for (int y = 0; y < 48; ++y) {
        bool drawn = false;
        for (int x = 0; x < 64; ++x) {
            drawn = drawn || Layout.FrameBuffer[y * 64 + x] != 0;
        }
        // Row 10 is the empty span at the top corner; row 30 is not visited.
        EXPECT_EQ(drawn, y >= 11 && y <= 29) << y;
        if (y >= 11 && y <= 29) {
            EXPECT_EQ(Layout.FrameBuffer[y * 64], Seen(y - 11, 0)) << y;
        }
    }

    // A row of 10 pixels with ut from 0 to 2555: the step 255.5 rounds to
    // 256, so pixel 9 reads column 9 (a truncated 255 would give 8).
    std::fill(Layout.FrameBuffer, Layout.FrameBuffer + 64 * 48, 0u);
    FillWords(Layout.DepthBuffer, 64 * 48, DepthClearInteger);
    const DoubleTextureEnd left = {0, {0, 0, 0, 0, 0}};
    const DoubleTextureEnd right = {10, {0, 2555, 0, 0, 0}};
    DoubleTextureSpan(40, right, left, Maps.EnvTable, Maps.TextureImage, {0, 48});
    EXPECT_EQ(Layout.FrameBuffer[40 * 64 + 9], Seen(0, 9));
    EXPECT_EQ(Layout.FrameBuffer[40 * 64 + 10], 0u);
}

TEST(MultiplyBytes, PackedEqualsByteByByte) {
    std::mt19937 random(11);
    for (int i = 0; i < 100000; ++i) {
        const uint32_t a = random(), b = random();
        ASSERT_EQ(MultiplyBytes(a, b), MultiplyBytesScalar(a, b)) << std::hex << a << " " << b;
    }
    EXPECT_EQ(MultiplyBytesScalar(0xFFFF01FF, 0xFFFFFFFF), 0xFEFE00FEu);
}

}  // namespace
