#include <algorithm>
#include <random>

#include "RenderFixture.h"
#include "render/FillGouraud.h"
#include "render/FillRows.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using GouraudFillTest = RenderArea;

constexpr RenderBand Whole{0, 48};

uint32_t Blue(uint32_t pixel) { return pixel & 0xFF; }
uint32_t Green(uint32_t pixel) { return (pixel >> 8) & 0xFF; }
uint32_t Red(uint32_t pixel) { return (pixel >> 16) & 0xFF; }

TEST_F(GouraudFillTest, SpanExamples) {
    // 0 to 255 over columns 0..255: the step is 256 exactly, column k gets k.
    // 0 to 256 over 0..256: step 255, column k gets 255 k / 256 rounded down.
    // The area is 64 wide, so the columns seen are 0..63 of each.
    GouraudSpan(1, GouraudEnd{0, {0, 0, 0, 0}}, GouraudEnd{255, {0, 255, 0, 0}}, Whole);
    GouraudSpan(2, GouraudEnd{0, {0, 0, 0, 0}}, GouraudEnd{256, {0, 0, 255, 0}}, Whole);
    for (int x = 0; x < Layout.RenderWidth; ++x) {
        EXPECT_EQ(Blue(Pixel(x, 1)), uint32_t(x));
        EXPECT_EQ(Green(Pixel(x, 2)), uint32_t(255 * x / 256));
    }
    // The right end itself is never drawn: seen through a span ending inside.
    GouraudSpan(3, GouraudEnd{0, {0, 0, 0, 0}}, GouraudEnd{10, {0, 0, 0, 250}}, Whole);
    EXPECT_EQ(Red(Pixel(9, 3)), 225u);
    EXPECT_EQ(Pixel(10, 3), Background);
}

TEST_F(GouraudFillTest, EqualCornerColoursGiveOneColour) {
    FillTriangleGouraud({3, 2, 50, 17, 130, 251}, {61, 19, 50, 17, 130, 251}, {20, 45, 50, 17, 130, 251}, Whole);
    const auto drawn = Drawn();
    ASSERT_GT(drawn.size(), 500u);
    for (const auto& [x, y] : drawn) {
        ASSERT_EQ(Pixel(x, y) & 0xFFFFFF, 0xFB8211u) << x << "," << y;
    }
}

TEST_F(GouraudFillTest, LeftClipAdvancesColoursByWholeNumbers) {
    // From column -10 (blue 100) to 10 (blue 0): step -1280 per pixel, so the
    // clip moves blue on by (-1280 x 10) >> 8 = -50; column k gets 50 - 5k.
    GouraudSpan(4, GouraudEnd{-10, {0, 100, 0, 0}}, GouraudEnd{10, {0, 0, 0, 0}}, Whole);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(Blue(Pixel(x, 4)), uint32_t(50 - 5 * x)) << x;
    }
    // A clip that leaves a fraction: step (7 x 256) / 3 = 597; one pixel of
    // clip moves on by 597 >> 8 = 2 whole units, not 2.33.
    GouraudSpan(5, GouraudEnd{-1, {0, 0, 0, 0}}, GouraudEnd{2, {0, 7, 0, 0}}, Whole);
    EXPECT_EQ(Blue(Pixel(0, 5)), 2u);
    EXPECT_EQ(Blue(Pixel(1, 5)), (512u + 597u) >> 8);
}

TEST_F(GouraudFillTest, ChannelsFallingToZeroStayAtZero) {
    // From 3 to 0 over a long span: the truncated step never carries a
    // channel below 0, so no pixel wraps round to a bright value.
    GouraudSpan(6, GouraudEnd{-40, {0, 3, 3, 3}}, GouraudEnd{60, {0, 0, 0, 0}}, Whole);
    for (int x = 0; x < 60; ++x) {
        EXPECT_LE(Blue(Pixel(x, 6)), 3u);
        EXPECT_EQ(Pixel(x, 6) >> 24, 0u);
    }
}

TEST_F(GouraudFillTest, RowsRestartFromWholeEdgeComponents) {
    // A colour ramp down the left edge: every row's left pixel holds the edge
    // value rounded down, however the fractions add up along the edge.
    FillTriangleGouraud({0, 0, 10, 0, 0, 0}, {60, 0, 10, 0, 0, 0}, {0, 47, 10, 200, 0, 0}, Whole);
    for (int y = 1; y < 47; ++y) {
        const int32_t edge = 200 * 256 / 47 * y;  // the edge accumulator, truncated step
        EXPECT_EQ(Blue(Pixel(0, y)), uint32_t(edge >> 8)) << y;
    }
}

}  // namespace

namespace {

TEST(GouraudPixelTest, PacksEqualTheClampOfEachAccumulator) {
    std::mt19937 random(4);
    const int32_t edges[] = {INT32_MIN, -1, 0, 255, 256, 65535, 65536, 8388607, 8388608, INT32_MAX};
    for (int trial = 0; trial < 20000; ++trial) {
        int32_t a[4];
        for (int32_t& value : a) {
            value = trial < 1000 ? edges[random() % 10] : int32_t(random()) >> (random() % 24);
        }
        uint32_t expected = 0;
        for (int k = 0; k < 4; ++k) {
            expected |= uint32_t(std::clamp(a[k] >> 8, 0, 255)) << (8 * k);
        }
        ASSERT_EQ(GouraudPixel(_mm_setr_epi32(a[0], a[1], a[2], a[3])), expected) << trial;
    }
}

}  // namespace
