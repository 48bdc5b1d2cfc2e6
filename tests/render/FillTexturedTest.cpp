/*
 * Checks the textured fill and its colour-modulated form through a texture whose elements name
 * their own position, so a pixel tells which element was sampled. Corners take whole coordinates,
 * while span ends take 256ths. The two fillers differ at the table border: the plain one skips the
 * triangle, the modulated one wraps into the next row.
 */
#include "RenderFixture.h"
#include "render/FillGouraudTextured.h"
#include "render/FillTextured.h"
#include "render/FillRows.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

constexpr RenderBand Whole{0, 48};

class TexturedFillTest : public RenderArea {
protected:
    void SetUp() override {
        RenderArea::SetUp();
        // Element (row v, column u) holds v x 512 + u with a marker top byte.
        for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
            // The index stays below 2^18 and never reaches the marker byte: column 33 of row 7
            // holds 0xAB000E21. A test that changes the table calls TextureImageWritten again
            // before it fills.
            Maps.TextureImage[i] = 0xAB000000u | i;
        }
        TextureImageWritten();
    }
};

TEST_F(TexturedFillTest, CoordinateOutsideTheTableSkipsTheTriangle) {
    struct Case {
        int16_t u, v;
        bool drawn;
    } cases[] = {{0, 0, true}, {511, 511, true}, {512, 5, false}, {5, 512, false}, {-1, 5, false}, {5, -1, false}};
    // One corner out of range is enough to hide the whole triangle, since the other two are valid
    // in each case. The area is cleared every time so that pixels of an earlier case do not count
    // as drawn.
    for (const Case& c : cases) {
        ClearArea();
        FillTriangleTextured({0, 0, 9, 10, 10}, {60, 5, 9, c.u, c.v}, {10, 40, 9, 20, 20}, Maps.TextureImage, Whole);
        EXPECT_EQ(!Drawn().empty(), c.drawn) << c.u << "," << c.v;
    }
}

TEST_F(TexturedFillTest, OneCoordinateEverywhereGivesOneTexelCopiedWhole) {
    FillTriangleTextured({0, 0, 9, 33, 7}, {60, 5, 9, 33, 7}, {10, 40, 9, 33, 7}, Maps.TextureImage, Whole);
    for (const auto& [x, y] : Drawn()) {
        ASSERT_EQ(Pixel(x, y), 0xAB000000u | (7 * 512 + 33));
    }
}

TEST_F(TexturedFillTest, SpanSamplesNearestElementAndClipsOnTheLeft) {
    // u from 0 to 40 over columns -8..32: 1.0 per pixel, v fixed at row 3.5.
    // Column 0 samples what the unclipped interpolation gives there: u = 8.
    TexturedSpan(2, TexturedEnd{-8, {0, 0, 3 * 256 + 128}}, TexturedEnd{32, {0, 40 * 256, 3 * 256 + 128}},
                 Maps.TextureImage, Whole);
    // The step is 40 x 256 / 40 = 256, and row 3.5 is 896, where 896 >> 8 = 3: fractions are
    // dropped, not rounded up. Column 31 therefore reads element 3 x 512 + 39.
    for (int x = 0; x < 32; ++x) {
        EXPECT_EQ(Pixel(x, 2), 0xAB000000u | (3 * 512 + 8 + x)) << x;
    }
}

TEST_F(TexturedFillTest, EnvironmentCentreSamplesRow255Column255) {
    FillTriangleTextured({0, 0, 9, 255, 255}, {60, 5, 9, 255, 255}, {10, 40, 9, 255, 255}, Maps.TextureImage, Whole);
    EXPECT_EQ(Pixel(10, 10), 0xAB000000u | (255 * 512 + 255));
}

using GouraudTexturedFillTest = TexturedFillTest;

TEST_F(GouraudTexturedFillTest, TexelIsModulatedByTheColour) {
    struct Case {
        uint32_t texel;
        int16_t colour;
        uint32_t pixel;
    } cases[] = {
        {0x001E140A, 128, 0x000F0A05},  // (10, 20, 30) under 128 gives (5, 10, 15)
        {0xFFFFFFFF, 255, 0x00FEFEFE},  // white under full colour gives 254, byte 3 is 0
        {0xFFFFFFFF, 0, 0x00000000},    // black, but the depth is written
    };
    // Each product is shifted down by 8, so 255 x 255 gives 254 and full colour still darkens by
    // one. For the black case the depth check is what proves that the triangle was drawn.
    for (const Case& c : cases) {
        ClearArea();
        Maps.TextureImage[0] = c.texel;
        TextureImageWritten();
        FillTriangleGouraudTextured({0, 0, 9, c.colour, c.colour, c.colour, 0, 0},
                                    {60, 5, 9, c.colour, c.colour, c.colour, 0, 0},
                                    {10, 40, 9, c.colour, c.colour, c.colour, 0, 0}, Maps.TextureImage, Whole);
        EXPECT_EQ(Pixel(10, 10), c.pixel) << std::hex << c.texel;
        EXPECT_EQ(Depth(10, 10), 9 * 256);
    }
}

TEST_F(GouraudTexturedFillTest, ComponentsKeepTheirEdgeFractions) {
    // Blue from 0 to 3 over 4 columns: steps of 0.75, so 0, 0.75, 1.5, 2.25
    // give components 0, 0, 1, 2 against a texel byte of 256 - 1.
    Maps.TextureImage[0] = 0x000000FF;
    TextureImageWritten();
    GouraudTexturedSpan(1, GouraudTexturedEnd{0, {0, 0, 0, 0, 0, 0}}, GouraudTexturedEnd{4, {0, 3 * 256, 0, 0, 0, 0}},
                        Maps.TextureImage, Whole);
    // The accumulators are 0, 192, 384 and 576. Component 1 gives 255 >> 8 = 0 and component 2
    // gives 510 >> 8 = 1, so column 3 is the first that is not black.
    EXPECT_EQ(Pixel(0, 1), 0u);
    EXPECT_EQ(Pixel(1, 1), 0u);
    EXPECT_EQ(Pixel(2, 1), (255u * 1) >> 8);
    EXPECT_EQ(Pixel(3, 1), (255u * 2) >> 8);
}

TEST_F(GouraudTexturedFillTest, CoordinatesOf512WrapInsteadOfHiding) {
    // u = 512 in row 0 is element 512: row 1, column 0.
    FillTriangleGouraudTextured({0, 0, 9, 255, 255, 255, 512, 0}, {60, 5, 9, 255, 255, 255, 512, 0},
                                {10, 40, 9, 255, 255, 255, 512, 0}, Maps.TextureImage, Whole);
    const uint32_t texel = 512;  // bytes (0, 2, 0)
    // Green 2 under 255 gives 510 >> 8 = 1, so the pixel is 0x00000100; the marker in the texel's
    // top byte does not come through.
    EXPECT_EQ(Pixel(10, 10), ((texel >> 8 & 0xFF) * 255 >> 8) << 8);
    EXPECT_FALSE(Drawn().empty());
}

}  // namespace
