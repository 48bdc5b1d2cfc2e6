/*
 * Checks the flat-colour fill, with integer and with float depths, by the pixels and depths it
 * leaves behind. The integer triangle filler is compared with ReferenceFlat, a plain walk over the
 * same corners, and the four-wide runs with their scalar twins on vectors of their own. Filler and
 * reference draw into the same Layout buffers, so the first result is copied out and the area
 * cleared before the second pass. The depth buffer holds either 256ths or the bits of a float,
 * hence the two ways of clearing it.
 */
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "RenderFixture.h"
#include "render/FillFlat.h"
#include "render/FillRows.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

using FlatFillTest = RenderArea;

// The flat filler written out row by row, the plain way: every row from y0
// to y2 - 1 walked, rows outside the band rejected by the span, 64-bit sums.
void ReferenceFlat(std::array<FlatCorner, 3> c, uint32_t colour, RenderBand band) {
    // Sorts the corners by y. A swap of the last two starts the loop over, because the new middle
    // corner may belong above the first. Equal rows are not swapped, so the loop ends.
    for (;;) {
        if (c[0].y > c[1].y) std::swap(c[0], c[1]);
        if (c[1].y > c[2].y) {
            std::swap(c[1], c[2]);
            continue;
        }
        break;
    }
    struct Edge {
        int64_t x, z, dx, dz;
    };
    // Steps truncate towards zero: x from 0 to 10 over 3 rows gives 2560 / 3 = 853, so two rows
    // down the edge is at 1706 >> 8 = column 6. A short edge without height gets step 0 instead of
    // a division by zero, and its loop runs no rows.
    const auto edge = [](const FlatCorner& i, const FlatCorner& j) {
        const int64_t dy = j.y - i.y;
        return Edge{i.x * 256LL, i.z * 256LL, dy ? (j.x - i.x) * 256LL / dy : 0, dy ? (j.z - i.z) * 256LL / dy : 0};
    };
    const auto span = [&](int64_t y, const Edge& a, const Edge& b) {
        if (y < band.bandTop || y >= band.bandBottom) return;
        // The shift rounds down left of the area too: x = -128 falls in column -1, not 0.
        int64_t xa = a.x >> 8, xb = b.x >> 8, za = a.z, zb = b.z;
        if (xa == xb) return;
        if (xa > xb) std::swap(xa, xb), std::swap(za, zb);
        if (xa >= Layout.RenderWidth || xb <= 0) return;
        // The step comes from the unclipped width, so clipping cannot change the slope. Starting
        // at column -3 moves the depth on by three steps, which must happen before xa becomes 0.
        const int64_t step = (zb - za) / (xb - xa);
        if (xa < 0) za += step * -xa, xa = 0;
        xb = std::min<int64_t>(xb, Layout.RenderWidth);
        for (int64_t x = xa; x < xb; ++x, za += step) {
            int32_t& stored = reinterpret_cast<int32_t*>(Layout.DepthBuffer)[y * Layout.RenderWidth + x];
            // Strictly nearer: at equal depth the earlier face stays, so both passes must draw the
            // faces in the same order.
            if (za < stored) {
                stored = int32_t(za);
                Layout.FrameBuffer[y * Layout.RenderWidth + x] = colour | 0xFF000000;
            }
        }
    };
    Edge longEdge = edge(c[0], c[2]), shortEdge = edge(c[0], c[1]);
    int64_t y = c[0].y;
    for (; y < c[1].y; ++y) {
        span(y, longEdge, shortEdge);
        longEdge.x += longEdge.dx, longEdge.z += longEdge.dz;
        shortEdge.x += shortEdge.dx, shortEdge.z += shortEdge.dz;
    }
    // Only the short edge restarts, at the middle corner. The long edge and y carry on, so the
    // middle row is drawn once, with the new short edge.
    shortEdge = edge(c[1], c[2]);
    for (; y < c[2].y; ++y) {
        span(y, longEdge, shortEdge);
        longEdge.x += longEdge.dx, longEdge.z += longEdge.dz;
        shortEdge.x += shortEdge.dx, shortEdge.z += shortEdge.dz;
    }
}

TEST_F(FlatFillTest, MatchesThePlainRowByRowFill) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> near(-30, 100);
    std::uniform_int_distribution<int> far(-32768, 32767);
    std::uniform_int_distribution<int> depth(-3000, 3000);
    std::vector<std::array<FlatCorner, 3>> faces;
    for (int i = 0; i < 2000; ++i) {
        std::array<FlatCorner, 3> face;
        for (FlatCorner& p : face) {
            // About one corner in ten may lie anywhere in the int16_t range, which gives very long
            // edges and large clips; the others stay near the area.
            const bool wild = random() % 10 == 0;
            p = FlatCorner{int16_t(wild ? far(random) : near(random)), int16_t(wild ? far(random) : near(random)),
                           int16_t(depth(random))};
        }
        faces.push_back(face);
    }
    // Besides the whole area, the bands are its two halves meeting at row 24 and a two-row strip,
    // where a triangle starting higher up must arrive with its edges already advanced.
    for (const RenderBand band : {RenderBand{0, Layout.RenderHeight}, RenderBand{0, 24}, RenderBand{24, 48}, RenderBand{7, 9}}) {
        ClearArea();
        for (size_t i = 0; i < faces.size(); ++i) {
            // The multiplier is odd, so the low 24 bits differ for each face and a pixel won by
            // the wrong face shows up as a wrong colour.
            FillTriangleFlat(faces[i][0], faces[i][1], faces[i][2], uint32_t(i * 2654435761u) & 0xFFFFFF, band);
        }
        const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
        const std::vector<uint32_t> depths(Layout.DepthBuffer, Layout.DepthBuffer + Pixels());
        ClearArea();
        for (size_t i = 0; i < faces.size(); ++i) {
            ReferenceFlat(faces[i], uint32_t(i * 2654435761u) & 0xFFFFFF, band);
        }
        EXPECT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels())) << band.bandTop;
        EXPECT_EQ(depths, std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + Pixels())) << band.bandTop;
    }
}

TEST_F(FlatFillTest, ColourGetsAnOpaqueTopByte) {
    FlatSpan(3, 0, 0, 4, 0, 0x00123457, {0, Layout.RenderHeight});
    FlatSpanFloat(4, 0, 0, 4, 0, 0x00123457, {0, Layout.RenderHeight});
    EXPECT_EQ(Pixel(0, 3), 0xFF123457u);
    EXPECT_EQ(Pixel(0, 4), 0xFF123457u);
}

// Random spans over random depth rows: the four-wide loops equal their twins.
TEST_F(FlatFillTest, FourWideRunsEqualTheScalarRuns) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> depth(-5000 * 256, 5000 * 256);
    std::uniform_int_distribution<int32_t> step(-3000, 3000);
    std::uniform_int_distribution<int> count(0, 37);
    std::uniform_real_distribution<float> depthFloat(-100, 100);
    for (int trial = 0; trial < 5000; ++trial) {
        // Counts from 0 to 37 cover empty runs, runs shorter than four and every remainder after
        // groups of four.
        const int n = count(random);
        std::vector<int32_t> storedA(40), storedB;
        std::vector<uint32_t> pixelsA(40), pixelsB;
        for (int k = 0; k < 40; ++k) {
            storedA[k] = depth(random);
            pixelsA[k] = random();
        }
        storedB = storedA;
        pixelsB = pixelsA;
        // With the large step, pixel 4 already lies beyond the int32_t range, so both versions
        // must also agree on sums that overflow.
        const int32_t z = depth(random), s = trial % 50 == 0 ? INT32_MAX / 3 : step(random);
        // The fourth argument alternates between the full vector length and the exact count. The
        // scalar twin has no such argument, so the result must not depend on it. Comparing all 40
        // elements also catches changes past n.
        FlatRun(pixelsA.data(), storedA.data(), n, trial % 2 == 0 ? 40 : n, z, s, 0xFF00FF00);
        FlatRunScalar(pixelsB.data(), storedB.data(), n, z, s, 0xFF00FF00);
        ASSERT_EQ(storedA, storedB) << trial;
        ASSERT_EQ(pixelsA, pixelsB) << trial;

        // Float depths are kept as bit patterns because a non-number never equals itself: as
        // floats, two identical vectors would compare unequal at element 5.
        std::vector<uint32_t> floatsA(40), floatsB;
        for (int k = 0; k < 40; ++k) {
            floatsA[k] = std::bit_cast<uint32_t>(depthFloat(random));
        }
        floatsA[5] = 0x7FC00000;  // a non-number stored depth: never nearer
        floatsB = floatsA;
        pixelsB = pixelsA;
        const float zf = depthFloat(random), sf = depthFloat(random) / 16;
        FlatRunFloat(pixelsA.data(), floatsA.data(), n, zf, sf, 0xFF0000FF);
        FlatRunFloatScalar(pixelsB.data(), floatsB.data(), n, zf, sf, 0xFF0000FF);
        ASSERT_EQ(floatsA, floatsB) << trial;
        ASSERT_EQ(pixelsA, pixelsB) << trial;
    }
}

TEST_F(FlatFillTest, FloatDepthIsStoredAsAFloat) {
    ClearAreaFloat();
    FillTriangleFlatFloat({0, 0, 10.5f}, {40, 0, 10.5f}, {0, 40, 10.5f}, 0x00FFFFFF, {0, Layout.RenderHeight});
    EXPECT_EQ(DepthFloat(5, 5), 10.5f);
    EXPECT_EQ(DepthFloat(50, 5), DepthClearFloat);
    // At the far value or beyond nothing is drawn.
    ClearAreaFloat();
    FillTriangleFlatFloat({0, 0, 6000.1f}, {40, 0, 6000.1f}, {0, 40, 7000.0f}, 0x00FFFFFF, {0, Layout.RenderHeight});
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(FlatFillTest, FloatFillerSkipsTrianglesLeftOfOrAboveTheArea) {
    ClearAreaFloat();
    // All x negative: skipped before any set-up; all y negative likewise.
    FillTriangleFlatFloat({-1, 0, 1}, {-50, 10, 1}, {-3, 40, 1}, 0x00FFFFFF, {0, Layout.RenderHeight});
    FillTriangleFlatFloat({0, -1, 1}, {60, -9, 1}, {30, -2, 1}, 0x00FFFFFF, {0, Layout.RenderHeight});
    EXPECT_TRUE(Drawn().empty());
    // Two negative x: walked and clipped.
    FillTriangleFlatFloat({-20, 0, 1}, {-50, 30, 1}, {20, 30, 1}, 0x00FFFFFF, {0, Layout.RenderHeight});
    EXPECT_FALSE(Drawn().empty());
    // The right edge runs from -20 to 20 over 30 rows, so it passes column 0 at row 15 and is near
    // 18.7 at row 29, where column 0 is well inside.
    EXPECT_EQ(Pixel(0, 29), 0xFFFFFFFFu);
}

TEST_F(FlatFillTest, FloatDepthsInterpolateAcrossTheSpan) {
    ClearAreaFloat();
    FlatSpanFloat(2, -2, 0.0f, 6, 1.0f, 0x00FFFFFF, {0, Layout.RenderHeight});  // step 1/8, clipped by 2
    // The two clipped columns account for the 0.25, and column 5 ends at 0.875. Eighths are exact
    // in a float, so plain equality works.
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(DepthFloat(x, 2), 0.25f + float(x) * 0.125f) << x;
    }
}

}  // namespace
