// The scan conversion every filler shares, checked through each family: rows
// y0..y2 - 1, right ends exclusive, the clips, the depth test, the band.
#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "RenderFixture.h"
#include "render/FillBump.h"
#include "render/FillBumpTextured.h"
#include "render/FillDoubleTexture.h"
#include "render/FillFlat.h"
#include "render/FillGouraud.h"
#include "render/FillGouraudTextured.h"
#include "render/FillTextured.h"
#include "render/FillRows.h"
#include "render/PixelLoops.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// A corner as the tests give it: pixel position and depth in whole units.
struct Point {
    // Sixteen bits bound what a test can ask for: the far corners below stay within about -32000
    // to 32000, so they still fit.
    int16_t x, y, z;
};

// One filler family behind a common face: variant 0 or 1 selects one of two
// distinct colours (texels, components) so that overdraw shows.
struct Family {
    // Also ends up in the generated test's name, so googletest needs it unique and made of letters
    // and digits.
    const char* name;
    // Takes corners in whole units; the adapter turns them into the corner type of its filler and
    // picks the colours for the variant.
    void (*fill)(Point a, Point b, Point c, int variant, RenderBand band);
    // Depths come in whole units here too, and the adapter scales them where the filler's span
    // ends want fraction bits. The ends may be given in either order.
    void (*span)(int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant, RenderBand band);
    // Tells whether the depth buffer holds float bits or integers with 8 fraction bits. It decides
    // both how the area is cleared and how a depth is read back, so a wrong value breaks the depth
    // test itself.
    bool floatDepth;
};

// Fills two maps with one colour each, so a pixel's texel does not depend on where it is sampled,
// and a pixel from one map differs from a pixel from the other.
void PrepareTables() {
    for (uint32_t& texel : Maps.TextureImage) {
        texel = 0xFF4080C0;
    }
    TextureImageWritten();
    for (uint32_t& texel : Maps.EnvTable) {
        texel = 0x00C08040;
    }
    EnvTableWritten();
}

GouraudCorner Coloured(Point p, int variant) {
    const int16_t c = variant == 0 ? 200 : 100;
    return GouraudCorner{p.x, p.y, p.z, c, c, c};
}
// Span ends carry depth with 8 fraction bits while corners carry whole units: depth 100 goes in as
// 25600 here and as 100 in a corner.
GouraudEnd ColouredEnd(int32_t x, int32_t z, int variant) {
    const int32_t c = variant == 0 ? 200 : 100;
    return GouraudEnd{x, {z * 256, c, c, c}};
}
// Equal map coordinates at the three corners make their steps across the face zero, so these tests
// exercise coverage and depth, not the mapping.
TexturedCorner Mapped(Point p) { return TexturedCorner{p.x, p.y, p.z, 5, 5}; }
// Variant 0 reads texels of 0xFF4080C0, variant 1 of 0x00C08040; both maps must have been filled
// by PrepareTables first.
const uint32_t* Table(int variant) { return variant == 0 ? Maps.TextureImage : Maps.EnvTable; }
BumpCorner Bumped(Point p) { return BumpCorner{p.x, p.y, p.z, 5, 5, 5, 5}; }
BumpEnd BumpedEnd(int32_t x, int32_t z) { return BumpEnd{x, {z * 256, 5 * 256, 5 * 256, 5 * 256, 5 * 256}}; }
BumpTexturedCorner BumpTextured(Point p) { return BumpTexturedCorner{p.x, p.y, p.z, 5, 5, 5, 5, 5, 5}; }
// The span from (xA, y) to (xB, y) as the one row of a triangle: a flat top
// whose third corner lies a row below the first.
template <typename Fill>
void OneRow(int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, Fill&& fill) {
    const auto at = [](int32_t x, int32_t y, int32_t z) { return Point{int16_t(x), int16_t(y), int16_t(z)}; };
    // With y0 = y1 = y and y2 = y + 1 the rows y0..y2 - 1 are just y. For y = -1 the third corner
    // sits on row 0, yet row 0 stays empty because y2 is exclusive.
    fill(at(xA, y, zA), at(xB, y, zB), at(xA, y + 1, zA));
}
// Both variants share one texture here, so the corner brightness, 255 against 128, is what tells
// two faces apart.
GouraudTexturedCorner Both(Point p, int variant) {
    const int16_t c = variant == 0 ? 255 : 128;
    return GouraudTexturedCorner{p.x, p.y, p.z, c, c, c, 5, 5};
}

// The tests below run once per entry, so a new filler gets the whole set by adding its two
// adapters here. The colours of an entry must differ from each other and from Background, since
// drawn pixels are found by comparing with it.
const Family Families[] = {
    {"Flat",
     [](Point a, Point b, Point c, int variant, RenderBand band) {
         const uint32_t colour = variant == 0 ? 0x00AA0000 : 0x0000BB00;
         FillTriangleFlat({a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}, colour, band);
     },
     [](int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant, RenderBand band) {
         FlatSpan(y, xA, zA * 256, xB, zB * 256, variant == 0 ? 0x00AA0000 : 0x0000BB00, band);
     },
     false},
    {"Gouraud",
     [](Point a, Point b, Point c, int variant, RenderBand band) {
         FillTriangleGouraud(Coloured(a, variant), Coloured(b, variant), Coloured(c, variant), band);
     },
     [](int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant, RenderBand band) {
         GouraudSpan(y, ColouredEnd(xA, zA, variant), ColouredEnd(xB, zB, variant), band);
     },
     false},
    {"Textured",
     [](Point a, Point b, Point c, int variant, RenderBand band) {
         FillTriangleTextured(Mapped(a), Mapped(b), Mapped(c), Table(variant), band);
     },
     [](int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant, RenderBand band) {
         TexturedSpan(y, TexturedEnd{xA, {zA * 256, 5 * 256, 5 * 256}}, TexturedEnd{xB, {zB * 256, 5 * 256, 5 * 256}},
                      Table(variant), band);
     },
     false},
    {"GouraudTextured",
     [](Point a, Point b, Point c, int variant, RenderBand band) {
         FillTriangleGouraudTextured(Both(a, variant), Both(b, variant), Both(c, variant), Maps.TextureImage, band);
     },
     [](int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant, RenderBand band) {
         // Colour components are scaled by 256 like the depth and the coordinates: 255 becomes
         // 65280 and 128 becomes 32768.
         const int32_t c = (variant == 0 ? 255 : 128) * 256;
         GouraudTexturedSpan(y, GouraudTexturedEnd{xA, {zA * 256, c, c, c, 5 * 256, 5 * 256}},
                             GouraudTexturedEnd{xB, {zB * 256, c, c, c, 5 * 256, 5 * 256}}, Maps.TextureImage, band);
     },
     false},
    {"Bump",
     [](Point a, Point b, Point c, int variant, RenderBand band) {
         // The slopes come from a table that SetUp builds; the variant changes just the map the
         // sloped coordinates look up.
         FillTriangleBumpSloped(Bumped(a), Bumped(b), Bumped(c), BumpTables.BumpSlopes, Table(variant), band);
     },
     [](int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant, RenderBand band) {
         OneRow(y, xA, zA, xB, zB, [&](Point a, Point b, Point c) {
             FillTriangleBumpSloped(Bumped(a), Bumped(b), Bumped(c), BumpTables.BumpSlopes, Table(variant), band);
         });
     },
     false},
    {"DoubleTexture",
     [](Point a, Point b, Point c, int variant, RenderBand band) {
         // The variant swaps the first map alone. The second is the texture in both cases, so a
         // difference in colour comes from the first.
         FillTriangleDoubleTexture(Bumped(a), Bumped(b), Bumped(c), Table(variant), Maps.TextureImage, band);
     },
     [](int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant, RenderBand band) {
         DoubleTextureSpan(y, BumpedEnd(xA, zA), BumpedEnd(xB, zB), Table(variant), Maps.TextureImage, band);
     },
     false},
    {"BumpTextured",
     [](Point a, Point b, Point c, int variant, RenderBand band) {
         FillTriangleBumpTexturedJoined(BumpTextured(a), BumpTextured(b), BumpTextured(c), BumpTables.BumpSlopeTexels,
                                        Table(variant), band);
     },
     [](int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant, RenderBand band) {
         OneRow(y, xA, zA, xB, zB, [&](Point a, Point b, Point c) {
             FillTriangleBumpTexturedJoined(BumpTextured(a), BumpTextured(b), BumpTextured(c), BumpTables.BumpSlopeTexels,
                                            Table(variant), band);
         });
     },
     false},
    {"FlatFloat",
     [](Point a, Point b, Point c, int variant, RenderBand band) {
         const uint32_t colour = variant == 0 ? 0x00AA0000 : 0x0000BB00;
         FillTriangleFlatFloat({a.x, a.y, float(a.z)}, {b.x, b.y, float(b.z)}, {c.x, c.y, float(c.z)}, colour,
                               band);
     },
     [](int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant, RenderBand band) {
         // Depths go in unscaled, as the float buffer holds whole units directly.
         FlatSpanFloat(y, xA, float(zA), xB, float(zB), variant == 0 ? 0x00AA0000 : 0x0000BB00, band);
     },
     true},
};

// googletest finds this through the namespace of Family and prints the name; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

// Runs the shared cases on the family given as parameter. Its helpers hide the depth format and
// the fixed-point scaling, so a test states columns, rows and whole-unit depths once for both
// kinds of buffer.
class EveryFiller : public RenderArea, public ::testing::WithParamInterface<Family> {
protected:
    void SetUp() override {
        RenderArea::SetUp();
        PrepareTables();
        // The order matters: the joined table on the next line is built from these slopes and from
        // the texture, so the texture must be filled and the slopes built before it.
        BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
        BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, 0, MapElements);
        // The base SetUp left the integer far value in the buffer. Read as a float those bits are
        // a number close to 0, so a face at depth 100 would count as behind it and nothing would
        // be drawn.
        if (GetParam().floatDepth) {
            ClearAreaFloat();
        }
    }
    // The bump tables are globals that outlive the fixture, so they are zeroed to keep these
    // slopes out of tests that run later in the same process.
    void TearDown() override {
        std::fill(std::begin(BumpTables.BumpSlopes), std::end(BumpTables.BumpSlopes), 0u);
        std::fill(std::begin(BumpTables.BumpSlopeTexels), std::end(BumpTables.BumpSlopeTexels), uint64_t{0});
    }
    // Read at call time, also when it serves as the default argument of Fill, so the band follows
    // the current layout.
    static RenderBand Area() { return RenderBand{0, Layout.RenderHeight}; }
    void ClearAreaFor() { GetParam().floatDepth ? ClearAreaFloat() : ClearArea(); }
    void Fill(Point a, Point b, Point c, int variant = 0, RenderBand band = Area()) {
        GetParam().fill(a, b, c, variant, band);
    }
    void Span(int32_t y, int32_t xA, int32_t zA, int32_t xB, int32_t zB, int variant = 0) {
        GetParam().span(y, xA, zA, xB, zB, variant, Area());
    }
    // The depth at a pixel in whole units.
    double DepthAt(int x, int y) const {
        // An integer depth of 257280 reads as 1005.0. Dividing by 256.0 keeps a fraction visible
        // instead of rounding it away.
        return GetParam().floatDepth ? double(DepthFloat(x, y)) : Depth(x, y) / 256.0;
    }
    // The columns drawn in row y.
    static std::vector<int> RowColumns(int y) {
        std::vector<int> columns;
        for (int x = 0; x < Layout.RenderWidth; ++x) {
            if (Pixel(x, y) != Background) {
                columns.push_back(x);
            }
        }
        return columns;
    }
    // Both ends are included, unlike a span's right end: the span from 3 to 7 is compared with
    // Columns(3, 6).
    static std::vector<int> Columns(int from, int to) {
        std::vector<int> columns;
        for (int x = from; x <= to; ++x) {
            columns.push_back(x);
        }
        return columns;
    }
};

// On row 11 the long edge has moved 15 / 20 of a column from 5 and the short edge 35 / 10, giving
// 5.75 and 8.5. The whole columns are 5 and 8, and with the right end exclusive 5 to 7 remain.
TEST_P(EveryFiller, CoversRowsY0ToY2MinusOne) {
    // Row 10 is visited but has both edges at corner 0's column, so it is empty.
    Fill({5, 10, 100}, {40, 20, 100}, {20, 30, 100});
    EXPECT_EQ(DrawnRows(), std::make_pair(11, 29));
    EXPECT_EQ(RowColumns(11), Columns(5, 7));
    EXPECT_TRUE(RowColumns(30).empty());
}

// With y0 = y2 the range y0..y2 - 1 is empty, and the edges have no height to divide by.
TEST_P(EveryFiller, TriangleWithThreeEqualRowsDrawsNothing) {
    Fill({5, 10, 100}, {40, 10, 100}, {20, 10, 100});
    EXPECT_TRUE(Drawn().empty());
}

TEST_P(EveryFiller, FlatTopStartsWithBothCornersOfTheTopRow) {
    // y0 = y1: only the lower part; its first row runs from x0 to x1.
    Fill({10, 10, 100}, {30, 10, 100}, {20, 30, 100});
    EXPECT_EQ(RowColumns(10), Columns(10, 29));
    EXPECT_EQ(DrawnRows(), std::make_pair(10, 29));
}

// Row 20 is halfway down: the left edge is at 15 and the right one at 25, which is exclusive, so
// the columns are 15 to 24.
TEST_P(EveryFiller, FlatBottomDrawsOnlyTheUpperPart) {
    // y1 = y2: the top row has both edges at x0 (nothing), the bottom row is never drawn.
    Fill({20, 10, 100}, {10, 30, 100}, {30, 30, 100});
    EXPECT_TRUE(RowColumns(10).empty());
    EXPECT_EQ(DrawnRows(), std::make_pair(11, 29));
    EXPECT_EQ(RowColumns(20), Columns(15, 24));
}

TEST_P(EveryFiller, SpanRightEndIsExclusive) {
    Span(5, 3, 100, 7, 100);
    EXPECT_EQ(RowColumns(5), Columns(3, 6));
    // Cleared so that the count of four at the end covers the second span alone.
    ClearAreaFor();
    Span(6, 7, 100, 3, 100);  // ends given right to left
    EXPECT_EQ(RowColumns(6), Columns(3, 6));
    EXPECT_EQ(Drawn().size(), 4u);
}

// A zero width must be caught before the steps per pixel are formed, since it would be their
// divisor.
TEST_P(EveryFiller, SpanOfEqualColumnsDrawsNothing) {
    Span(5, 9, 100, 9, 100);
    EXPECT_TRUE(Drawn().empty());
}

// Clipping has to move the interpolated values along with the column: five columns are cut off, so
// column 0 gets 1000 + 5 and column 9 gets 1000 + 14.
TEST_P(EveryFiller, LeftClipStartsWithTheSixthPixelsDepth) {
    // From -5 to 10, depth 1000 to 1015: one unit per pixel.
    Span(7, -5, 1000, 10, 1015);
    EXPECT_EQ(RowColumns(7), Columns(0, 9));
    EXPECT_EQ(DepthAt(0, 7), 1005.0);
    EXPECT_EQ(DepthAt(9, 7), 1014.0);
}

// Rows lie back to back in the buffer, so a column past the right border would land at the start
// of the next row. The total count catches that, which looking at row 7 alone would not.
TEST_P(EveryFiller, RightClipStopsAtTheLastColumn) {
    Span(7, 60, 100, 90, 100);
    EXPECT_EQ(RowColumns(7), Columns(60, Layout.RenderWidth - 1));
    EXPECT_EQ(Drawn().size(), size_t(Layout.RenderWidth - 60));  // nothing wraps into row 8
}

TEST_P(EveryFiller, SpanWhollyOutsideTheAreaDrawsNothing) {
    // This one touches the border without entering: its right end is column 0, which is exclusive.
    // The next starts at the first column past the right side, and the last two lie one row above
    // and one row below the area.
    Span(7, -20, 100, 0, 100);
    Span(7, Layout.RenderWidth, 100, Layout.RenderWidth + 9, 100);
    Span(-1, 0, 100, 9, 100);
    Span(Layout.RenderHeight, 0, 100, 9, 100);
    EXPECT_TRUE(Drawn().empty());
}

// The depth test is strict: a pixel is replaced by a smaller depth, not by an equal one. That
// makes the result depend on the order of the faces.
TEST_P(EveryFiller, EqualDepthKeepsTheFirstFace) {
    Fill({5, 5, 100}, {40, 8, 100}, {20, 30, 100}, 0);
    const uint32_t first = Pixel(20, 15);
    Fill({5, 5, 100}, {40, 8, 100}, {20, 30, 100}, 1);
    EXPECT_EQ(Pixel(20, 15), first);
    Fill({5, 5, 99}, {40, 8, 99}, {20, 30, 99}, 1);  // nearer wins
    EXPECT_NE(Pixel(20, 15), first);
}

TEST_P(EveryFiller, FarFacesStayBehind) {
    Fill({5, 5, 50}, {40, 8, 50}, {20, 30, 50}, 0);
    const uint32_t nearPixel = Pixel(20, 15);
    Fill({0, 0, 60}, {63, 0, 60}, {30, 47, 60}, 1);
    EXPECT_EQ(Pixel(20, 15), nearPixel);
    // Checks that a pixel which loses the depth test leaves the stored depth alone as well as the
    // colour.
    EXPECT_EQ(DepthAt(20, 15), 50.0);
}

// The corner differences reach 62000 columns and 52000 rows, more than 16 bits hold, so edge
// arithmetic has to be wider than the coordinates.
TEST_P(EveryFiller, CornersFarOutsideAreClipped) {
    // Corners far beyond every border: the visible part is drawn, nothing is
    // written outside the area (the sanitizer build watches the buffers).
    Fill({-30000, -20000, 100}, {32000, -100, 100}, {10, 32000, 100});
    const auto rows = DrawnRows();
    EXPECT_EQ(rows.first, 0);
    EXPECT_EQ(rows.second, Layout.RenderHeight - 1);
}

// The corners are on rows -10, -5 and 300, none of them in the band. A face may be skipped when
// its row range misses the band, but not merely because no corner lies inside.
TEST_P(EveryFiller, BandCrossedWithAllCornersOutsideIsDrawn) {
    const RenderBand upper{0, 20};
    Fill({0, -10, 100}, {60, -5, 100}, {30, 300, 100}, 0, upper);
    EXPECT_EQ(DrawnRows(), std::make_pair(0, 19));
}

TEST_P(EveryFiller, TwoBandsDrawWhatOneBandDraws) {
    // The fixed seed gives the same 300 faces on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> near(-40, 110);
    std::uniform_int_distribution<int> far(-32000, 32000);
    std::vector<std::array<Point, 3>> faces;
    for (int i = 0; i < 300; ++i) {
        std::array<Point, 3> face;
        for (Point& p : face) {
            // About one corner in eight is thrown far out, which mixes long clipped edges with
            // small faces. Depths stay between 160 and 310, close enough for many faces to
            // overlap.
            const bool wild = random() % 8 == 0;
            p = Point{int16_t(wild ? far(random) : near(random)), int16_t(wild ? far(random) : near(random)),
                      int16_t(near(random) + 200)};
        }
        faces.push_back(face);
    }
    // Keeps the faces in the same order for each band. Equal depths go to the first face, so
    // another order could change pixels without any fault in the banding.
    const auto drawAll = [&](RenderBand band) {
        for (size_t i = 0; i < faces.size(); ++i) {
            Fill(faces[i][0], faces[i][1], faces[i][2], int(i % 2), band);
        }
    };
    // Bands are half open: the middle row belongs to the second band alone, and the two together
    // cover the area without gap or overlap. An edge entering the second band must arrive with the
    // values it would have had after walking down from its top.
    drawAll({0, Layout.RenderHeight / 2});
    drawAll({Layout.RenderHeight / 2, Layout.RenderHeight});
    const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
    const std::vector<uint32_t> depth(Layout.DepthBuffer, Layout.DepthBuffer + Pixels());
    ClearAreaFor();
    drawAll({0, Layout.RenderHeight});
    EXPECT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels()));
    EXPECT_EQ(depth, std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + Pixels()));
}

INSTANTIATE_TEST_SUITE_P(Fillers, EveryFiller, ::testing::ValuesIn(Families),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

}  // namespace

// The quotients through the reciprocal table against the division, where
// they part soonest: numerators next to a multiple of the count and at the
// ends of the 32-bit range; with AVX2 the four-lane AVX form too.
TEST(ReciprocalQuotients, EqualTheDivision) {
    std::mt19937 random(11);
    // Asked at run time because AVX2 instructions fault on a processor without them.
    const bool avx = ProcessorHasAvx2();
    std::vector<int64_t> numerators;
    // Counts start at 1, so there is no division by zero, and the table is checked up to its last
    // usable entry.
    for (int count = 1; count <= PackedCountMax; ++count) {
        numerators = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MAX - 255, INT32_MIN + 256};
        // Held in 64 bits because the product can leave the 32-bit range for larger counts; such
        // values are dropped further down.
        const int64_t multiple = static_cast<int64_t>(random() % 1000000) * count;
        for (const int64_t at : {multiple, int64_t{count}, int64_t{256} * count, int64_t{49 * 256} * count}) {
            // Truncation is most sensitive here. For count 7, 21 gives 3 and 20 gives 2, so a
            // product that falls just short of 3 for 21 would already be wrong. The negated values
            // check that rounding goes toward zero, as in -20 / 7 = -2.
            for (const int64_t near : {at, at - 1, at + 1, -at, -at - 1, -at + 1}) {
                numerators.push_back(near);
            }
        }
        for (const int64_t n : numerators) {
            // Skipped before the cast, which would otherwise turn the value into an unrelated
            // numerator.
            if (n < INT32_MIN || n > INT32_MAX) {
                continue;
            }
            const int32_t m = static_cast<int32_t>(n);
            const int32_t expected = TruncatedQuotient(m, count);
            // _mm_store_si128 needs a 16-byte aligned target.
            alignas(16) int32_t q[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(q),
                            TruncatedQuotients(_mm_set1_epi32(m), _mm_set1_pd(Reciprocals.Of[count])));
            ASSERT_EQ(q[0], expected) << m << " / " << count;
            if (avx) {
                // The numerator sits in the first and last lanes with zeros between, so a mix-up
                // of lanes shows as a wrong quotient at one of the ends.
                _mm_store_si128(reinterpret_cast<__m128i*>(q),
                                TruncatedQuotients4Avx(_mm_setr_epi32(m, 0, 0, m), Reciprocals.Of[count]));
                ASSERT_EQ(q[0], expected) << m << " / " << count << " (AVX)";
                ASSERT_EQ(q[3], expected) << m << " / " << count << " (AVX)";
            }
        }
    }
}
