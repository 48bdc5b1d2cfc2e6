/*
 * Checks the step from a projected mesh to pixels: rounding of coordinates, picking of colours
 * from the maps, the split of rows into two bands, and what each draw mode leaves in the frame and
 * depth buffers. A test selects a mode through the panel button, fills the global mesh, clears the
 * area and draws one band or a range of rows, then reads pixels back. Mesh, maps and buffers are
 * shared globals, so the fixture refills the maps for each test and releases the mesh afterwards.
 * Code that writes a map must call the matching Written function before the next frame is
 * prepared.
 */
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "RenderFixture.h"
#include "mesh/SceneMesh.h"
#include "maps/Lighting.h"
#include "render/DrawBand.h"
#include "render/FillBump.h"
#include "render/FillBumpTextured.h"
#include "render/PixelLoops.h"
#include "render/Lines.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// Fixture over the 64 x 48 render area; its helpers write the global mesh and the mode button, so
// a test needs them called before FrameFor(DrawMode()).
class DrawBandTest : public RenderArea {
protected:
    void SetUp() override {
        RenderArea::SetUp();
        // Each element holds its own index under a tag that differs per table, so a pixel tells
        // both which table was read and where.
        for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
            Maps.LightTable[i] = 0x00100000u | i;
            Maps.EnvTable[i] = 0x00200000u | i;
            Maps.TextureImage[i] = 0x00300000u | i;
        }
        AllMapsWritten();
    }
    void TearDown() override {
        FreeMesh();
        SceneMesh.VertexCount = SceneMesh.FaceCount = 0;
    }
    // An object of the given screen positions (already centred) and faces;
    // view normals facing the viewer, texture coordinates 0.
    static void MakeObject(const std::vector<Vec3>& screen, const std::vector<Face>& faces) {
        // The counts are set first because AllocateMesh takes no arguments and the loops below
        // write that many elements.
        SceneMesh.VertexCount = uint16_t(screen.size());
        SceneMesh.FaceCount = uint16_t(faces.size());
        AllocateMesh();
        for (size_t i = 0; i < screen.size(); ++i) {
            SceneMesh.ScreenVertices[i] = screen[i];
            // This normal maps to row 255, column 255, which is why several tests expect the
            // element 255 * 512 + 255.
            SceneMesh.ViewNormals[i] = Vec3{0, 0, 1};
        }
        for (size_t i = 0; i < faces.size(); ++i) {
            SceneMesh.Faces[i] = faces[i];
        }
    }
    // DrawMode() reads the mode back from this button, so calls made after this one see the new
    // mode.
    static void SetMode(int mode) { Buttons.PanelButtons[ButtonDrawMode].State = uint8_t(mode); }
};

TEST_F(DrawBandTest, ScreenCoordinates) {
    struct Case {
        float value;
        int16_t expected;
    } cases[] = {
        {1.5f, 2},           {2.5f, 2},         {-0.5f, 0},        {-1.5f, -2},       {32767.4f, 32767},
        {32767.5f, -32768},  {40000, -32768},   {-32768.4f, -32768}, {-32769, -32768}, {NaN, -32768},
        {Infinity, -32768},  {-Infinity, -32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenCoordinate(c.value), c.expected) << c.value;
    }
}

// A normal component n maps to n * 255 + 255, so -1, 0 and 1 become 0, 255 and 510. The y
// component picks the row and x the column of a table 512 elements wide.
TEST_F(DrawBandTest, MapCoordinatesAndColours) {
    EXPECT_EQ(MapCoordinate(0), 255);
    EXPECT_EQ(MapCoordinate(1), 510);
    EXPECT_EQ(MapCoordinate(-1), 0);
    EXPECT_EQ(MapCoordinate(0.5f), 382);   // 382.5 to the even 382
    EXPECT_EQ(MapCoordinate(-0.5f), 128);  // 127.5 to the even 128
    EXPECT_EQ(MapCoordinate(NaN), -32768);
    EXPECT_EQ(MapCoordinate(1e9f), -32768);
    EXPECT_EQ(LightColour(Vec3{0, 0, 1}), Maps.LightTable[255 * 512 + 255]);
    EXPECT_EQ(LightColour(Vec3{1, -1, 0}), Maps.LightTable[0 * 512 + 510]);
    // A non-finite component counts as 0: column 0 or row 0.
    EXPECT_EQ(LightColour(Vec3{NaN, 0, 1}), Maps.LightTable[255 * 512 + 0]);
    // With x and y both non-finite, row and column are 0, which is element 0.
    EXPECT_EQ(LightColour(Vec3{NaN, NaN, NaN}), Maps.LightTable[0]);
    // Worked through: x gives 0.2 * 255 + 255 = 306 and y gives -0.4 * 255 + 255 = 153. The z
    // component has no part in the lookup.
    const Vec3 n{0.2f, -0.4f, 0.9f};
    EXPECT_EQ(FaceColour(n, n, n), Maps.LightTable[153 * 512 + 306] | 0xFF000000u);
    // One NaN corner makes the mean NaN in both components, so two good corners do not rescue the
    // face from element 0.
    EXPECT_EQ(FaceColour(Vec3{NaN, NaN, NaN}, n, n), Maps.LightTable[0] | 0xFF000000u);
}

TEST_F(DrawBandTest, FaceColourIsTheExtendedPrecisionMean) {
    // The mean normal taken in extended precision, as the reference; the
    // face colour must pick the same table entry for random normals and for
    // normals whose mapped mean lies on or next to a half.
    const auto reference = [](const Vec3& a, const Vec3& b, const Vec3& c) {
        const auto coordinate = [](float p, float q, float r) -> uint32_t {
            // The sum is taken before the division and only the end result is rounded, so an error
            // from float steps cannot tip a value across a half.
            const long double mapped = ((static_cast<long double>(p) + q) + r) / 3 * 255 + 255;
            if (!std::isfinite(mapped)) return 0;
            const long double rounded = std::nearbyint(mapped);
            // Unlike MapCoordinate, the face lookup clamps to the table: a mean of 1.2 maps to 561
            // and reads index 511.
            return rounded <= 0 ? 0u : rounded >= 511 ? 511u : uint32_t(rounded);
        };
        return Maps.LightTable[coordinate(a.y, b.y, c.y) * 512 + coordinate(a.x, b.x, c.x)] | 0xFF000000u;
    };
    std::mt19937 random(9);
    std::uniform_real_distribution<float> component(-1.2f, 1.2f);
    std::vector<Vec3> normals;
    for (int i = 0; i < 20000; ++i) {
        normals.push_back(Vec3{component(random), component(random), component(random)});
    }
    // The range runs past both ends of 0..511, so the clamps are exercised as well as each
    // rounding boundary between them.
    for (int k = -3; k <= 515; ++k) {
        // A mean whose mapped value is the half k + 0.5, and its neighbours.
        const float m = float((k + 0.5 - 255) / 255);
        // The floats just above and below m fall on either side of the tie, where a less exact
        // mean would pick the neighbouring element.
        for (const float e : {m, std::nextafter(m, 2.0f), std::nextafter(m, -2.0f)}) {
            // The boundary value goes once into x and once into y, so column and row rounding are
            // both tested.
            normals.push_back(Vec3{e, m, 0});
            normals.push_back(Vec3{m, e, 0});
        }
    }
    normals.push_back(Vec3{NaN, 0.5f, 0});
    normals.push_back(Vec3{Infinity, -Infinity, 0});
    // Three of these sum to 9e38, beyond the range of float, yet the true mean is finite and
    // clamps to 511; a sum kept in float would become infinite and give 0.
    normals.push_back(Vec3{3e38f, 3e38f, 0});
    for (size_t i = 0; i < normals.size(); ++i) {
        const Vec3& a = normals[i];
        // Pairs each normal with one from elsewhere in the list, so faces with unequal corners are
        // compared too.
        const Vec3& b = normals[(i * 7 + 1) % normals.size()];
        ASSERT_EQ(FaceColour(a, a, a), reference(a, a, a)) << i;
        ASSERT_EQ(FaceColour(a, b, a), reference(a, b, a)) << i;
    }
}

// Band 0 takes the rows from 0 up to half the height, band 1 the rest; bandBottom is exclusive, so
// the two ranges meet without a gap or an overlap.
TEST_F(DrawBandTest, BandsSplitTheRowsAtHalfTheHeight) {
    SetMode(2);
    EXPECT_EQ(BandRows(DrawMode(), 0).bandTop, 0);
    EXPECT_EQ(BandRows(DrawMode(), 0).bandBottom, 24);
    EXPECT_EQ(BandRows(DrawMode(), 1).bandTop, 24);
    EXPECT_EQ(BandRows(DrawMode(), 1).bandBottom, 48);
    for (const int mode : {9, 10, 11, 12}) {  // float depths and depth-tested lines, banded too
        SetMode(mode);
        EXPECT_EQ(BandRows(DrawMode(), 1).bandTop, 24) << mode;
    }
    for (const int mode : {13, 14}) {  // plain lines and nodes: every row
        SetMode(mode);
        EXPECT_EQ(BandRows(DrawMode(), 1).bandTop, 0) << mode;
        EXPECT_EQ(BandRows(DrawMode(), 1).bandBottom, 48) << mode;
    }
    // 147 gives 47 rows, and 47 / 2 is 23 in integers, so the extra row falls to band 1, which has
    // 24.
    ASSERT_TRUE(CreateRenderBuffers(464, 147));  // odd height: band 0 has 23 rows
    SetMode(8);
    EXPECT_EQ(BandRows(DrawMode(), 0).bandBottom, 23);
    EXPECT_EQ(BandRows(DrawMode(), 1).bandTop, 23);
    EXPECT_EQ(BandRows(DrawMode(), 1).bandBottom, 47);
}

// Corners are taken in face order, and one is plotted only when its rounded column is 1..63 and
// its row 1..47. The first corner outside ends the face, so later corners stay unplotted even when
// they are inside.
TEST_F(DrawBandTest, NodeModePlotsCornersUntilTheFirstOutside) {
    SetMode(14);
    struct Case {
        Vec3 a, b, c;
        std::set<std::pair<int, int>> plotted;
    } cases[] = {
        {{5, 5, 0}, {6, 7, 0}, {63, 47, 0}, {{5, 5}, {6, 7}, {63, 47}}},
        {{0, 5, 0}, {6, 7, 0}, {8, 9, 0}, {}},          // column 0: the face plots nothing
        {{5, 5, 0}, {6, 0, 0}, {8, 9, 0}, {{5, 5}}},    // row 0 ends the face
        {{5, 5, 0}, {64, 7, 0}, {8, 9, 0}, {{5, 5}}},   // x = W
        {{5, 5, 0}, {6, 7, 0}, {8, 48, 0}, {{5, 5}, {6, 7}}},
        {{5.5f, 6.5f, 0}, {NaN, 7, 0}, {8, 9, 0}, {{6, 6}}},
    };
    for (const Case& c : cases) {
        ClearArea();
        MakeObject({c.a, c.b, c.c}, {Face{{0, 1, 2}}});
        // Band 0 alone is enough, since this mode covers every row: the corner at row 47 is
        // expected from it.
        DrawBand(FrameFor(DrawMode()), 0);
        EXPECT_EQ(Drawn(), c.plotted);
        for (const auto& [x, y] : c.plotted) {
            EXPECT_EQ(Pixel(x, y), 0xFFFFFFFFu);
        }
    }
}

TEST_F(DrawBandTest, PlainLineModeNeedsBothEndsInside) {
    SetMode(13);
    struct Case {
        Vec3 a, b;
        bool drawn;
    } cases[] = {
        {{0, 0, 0}, {63, 47, 0}, true}, {{0, 0, 0}, {64, 47, 0}, false}, {{-1, 0, 0}, {10, 10, 0}, false},
        {{5, 5, 0}, {10, 48, 0}, false}, {{5, 5, 0}, {10, -0.4f, 0}, true}, {{NaN, 5, 0}, {10, 10, 0}, false},
    };
    for (const Case& c : cases) {
        ClearArea();
        MakeObject({c.a, c.b, {30, 30, 0}}, {Face{{0, 1, 2}}});
        // Band 1 is drawn on purpose: a line wholly in the upper rows must still appear, because
        // this mode is not split.
        DrawBand(FrameFor(DrawMode()), 1);
        EXPECT_EQ(!Drawn().empty(), c.drawn) << c.b.x << "," << c.b.y;
    }
    // The first edge only, green, and no depth written.
    ClearArea();
    MakeObject({{2, 2, 0}, {2, 9, 0}, {30, 30, 0}}, {Face{{0, 1, 2}}});
    DrawBand(FrameFor(DrawMode()), 0);
    // Rows 2 to 9 with both ends included make eight pixels.
    EXPECT_EQ(Drawn().size(), 8u);
    EXPECT_EQ(Pixel(2, 9), 0x0000FF00u);
    EXPECT_EQ(Depth(2, 5), int32_t(DepthClearInteger));
}

TEST_F(DrawBandTest, LineModesDrawEachFacesFirstEdge) {
    // The faces list 0-1 and 2-0 first; the edge 1-2 (row 9) is nobody's first.
    for (const int mode : {9, 11, 12, 13}) {
        SetMode(mode);
        ClearArea();
        // The second face starts at vertex 2, so its first edge is 2-0, from (20, 9) to (2, 2); at
        // x = 10 that edge stands at about row 5.1, hence the pixel tested below.
        MakeObject({{2, 2, 5}, {2, 9, 5}, {20, 9, 5}}, {Face{{0, 1, 2}}, Face{{2, 0, 1}}});
        DrawBand(FrameFor(DrawMode()), 0);
        const auto drawn = Drawn();
        // Row 9 is left out because line kinds differ at the end pixel: plain lines plot it, while
        // depth-tested ones can stop a pixel short.
        for (int y = 2; y < 9; ++y) {
            EXPECT_TRUE(drawn.count({2, y})) << mode << ": row " << y;
        }
        EXPECT_TRUE(drawn.count({10, 5})) << mode;  // on the edge 2-0
        EXPECT_FALSE(drawn.count({10, 9})) << mode;
    }
}

// The depth is the same at all three corners, so the stored value must equal 10.25 exactly, with
// no scaling by 256. The buffer needs the float clear first, since this mode compares depths as
// floats.
TEST_F(DrawBandTest, FloatModeStoresTheUnroundedDepth) {
    SetMode(10);
    ClearAreaFloat();
    MakeObject({{0, 0, 10.25f}, {60, 0, 10.25f}, {0, 40, 10.25f}}, {Face{{0, 1, 2}}});
    DrawBand(FrameFor(DrawMode()), 0);
    EXPECT_EQ(DepthFloat(5, 5), 10.25f);
    EXPECT_EQ(Pixel(5, 5), Maps.LightTable[255 * 512 + 255] | 0xFF000000u);
}

// Vertex 3 does not exist in a mesh of three. The bad face comes first, so the pixel shows that
// drawing goes on to the next face after the skip.
TEST_F(DrawBandTest, FacesNamingMissingVerticesAreSkipped) {
    SetMode(1);
    MakeObject({{0, 0, 1}, {60, 0, 1}, {0, 40, 1}}, {Face{{0, 1, 3}}, Face{{0, 1, 2}}});
    DrawBandRows(FrameFor(DrawMode()), {0, Layout.RenderHeight});
    EXPECT_EQ(Pixel(5, 5), Maps.LightTable[255 * 512 + 255] | 0xFF000000u);
}

// The area is not cleared between modes, so the single check at the end covers all fifteen modes
// and both bands.
TEST_F(DrawBandTest, EmptyObjectDrawsNothing) {
    for (int mode = 0; mode < 15; ++mode) {
        SetMode(mode);
        MakeObject({}, {});
        DrawBand(FrameFor(DrawMode()), 0);
        DrawBand(FrameFor(DrawMode()), 1);
    }
    EXPECT_TRUE(Drawn().empty());
}

// A scene of many faces, some crossing the band border, some far outside.
void MakeScene() {
    // The fixed seed repeats the same scene on each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 random(5);
    // The area is 64 x 48, so this range puts vertices beyond every side of it.
    std::uniform_real_distribution<float> position(-20, 84);
    std::uniform_real_distribution<float> depth(-50, 50);
    std::uniform_real_distribution<float> unit(-1, 1);
    // The upper bound is inclusive, so 512, one past the last column or row, can occur as well.
    std::uniform_int_distribution<int> coordinate(0, 512);
    const int vertexCount = 600;
    SceneMesh.VertexCount = vertexCount;
    SceneMesh.FaceCount = 400;
    AllocateMesh();
    for (int i = 0; i < vertexCount; ++i) {
        // Every 37th vertex is thrown up to 84000 pixels out, where its position no longer fits 16
        // bits and becomes -32768.
        const float wild = i % 37 == 0 ? 1000.0f : 1.0f;
        SceneMesh.ScreenVertices[i] = Vec3{position(random) * wild, position(random) * wild, depth(random)};
        Vec3 n{unit(random), unit(random), unit(random)};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        SceneMesh.ViewNormals[i] = Vec3{n.x / length, n.y / length, n.z / length};
        SceneMesh.TexCoords[i] = TexCoord{int16_t(coordinate(random)), int16_t(coordinate(random))};
    }
    std::uniform_int_distribution<int> corner(0, vertexCount - 1);
    for (int f = 0; f < SceneMesh.FaceCount; ++f) {
        // Corners are drawn independently, so a face may name the same vertex twice and have no
        // area.
        SceneMesh.Faces[f] = Face{{uint16_t(corner(random)), uint16_t(corner(random)), uint16_t(corner(random))}};
    }
}

TEST_F(DrawBandTest, TwoBandsDrawWhatOneBandDrawsInEveryBandedMode) {
    MakeScene();
    for (int mode = 0; mode <= 8; ++mode) {
        SetMode(mode);
        ClearArea();
        DrawBand(FrameFor(DrawMode()), 0);
        DrawBand(FrameFor(DrawMode()), 1);
        // The buffers are copied because the whole-area pass below reuses them.
        const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
        const std::vector<uint32_t> depths(Layout.DepthBuffer, Layout.DepthBuffer + Pixels());
        ClearArea();
        DrawBandRows(FrameFor(DrawMode()), {0, Layout.RenderHeight});
        EXPECT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels())) << mode;
        EXPECT_EQ(depths, std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + Pixels())) << mode;
        // Two blank frames would also compare equal, so these modes must cover about a third of
        // the 3072 pixels.
        if (mode >= 1 && mode != 4 && mode != 7 && mode != 8) {
            EXPECT_GT(Drawn().size(), 1000u) << mode;
        }
    }
}

// All three corners carry the same values, so interpolation changes nothing and the pixel shows
// the corner colour itself.
TEST_F(DrawBandTest, ColourModesHandTheCornerColoursOn) {
    // Mode 2: blue from LightTable's low byte, green, red; mode 3 the
    // environment element at the normal; mode 5 the texel at TexCoords.
    MakeObject({{0, 0, 1}, {60, 0, 1}, {0, 40, 1}}, {Face{{0, 1, 2}}});
    for (int i = 0; i < 3; ++i) {
        // x and y of -1 map to column 0 and row 0, so both LightTable and EnvTable are read at
        // element 0.
        SceneMesh.ViewNormals[i] = Vec3{-1, -1, 0};
        SceneMesh.TexCoords[i] = TexCoord{7, 3};
    }
    // Three different bytes reveal a swapped channel, and the zero top byte separates mode 1,
    // which sets it to FF, from mode 2, which leaves it 0.
    Maps.LightTable[0] = 0x00332211;
    LightTableWritten();
    const struct {
        int mode;
        uint32_t pixel;
    } cases[] = {{1, 0xFF332211}, {2, 0x00332211}, {3, Maps.EnvTable[0]}, {5, Maps.TextureImage[3 * 512 + 7]}, {10, 0xFF332211}};
    for (const auto& c : cases) {
        SetMode(c.mode);
        // Mode 10 tests float depths, so its buffer must hold the float clear value instead of the
        // integer one.
        c.mode == 10 ? ClearAreaFloat() : ClearArea();
        DrawBandRows(FrameFor(DrawMode()), {0, Layout.RenderHeight});
        EXPECT_EQ(Pixel(5, 5), c.pixel) << c.mode;
    }
}

}  // namespace

// The two workers' halves of the slope tables (and of EnvTable by columns)
// stay those of the maps as they are now, whatever changed since the last
// frame: a height near either end of a half (its slopes reach a row into the
// other half and wrap round the map), a texel, an environment element, the
// mode in between.
TEST_F(DrawBandTest, SlopeTablesFollowTheMapsFromFrameToFrame) {
    std::mt19937 random(3);
    for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
        Maps.BumpMap[i] = uint8_t(random());
        Maps.TextureImage[i] = uint32_t(random());
        Maps.EnvTable[i] = uint32_t(random());
    }
    AllMapsWritten();
    const auto check = [](const char* step) {
        // MapElements is a power of two, so the mask wraps an index: for i = 0, i - 1 becomes the
        // last element and i - 512 lands in the last row.
        constexpr uint32_t Wrap = MapElements - 1;
        for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
            const int gx = int(Maps.BumpMap[(i - 1) & Wrap]) - int(Maps.BumpMap[(i + 1) & Wrap]);
            const int gy = int(Maps.BumpMap[(i - 512) & Wrap]) - int(Maps.BumpMap[(i + 512) & Wrap]);
            // Each difference lies in -255..255 and is kept as a signed 16-bit half: gx = -1 with
            // gy = 2 packs to 0x0002FFFF.
            const uint32_t slope = uint32_t(uint16_t(gx)) | uint32_t(uint16_t(gy)) << 16;
            ASSERT_EQ(BumpTables.BumpSlopes[i], slope) << step << " " << i;
            // The combined table of slope and texel is compared in mode 8 only; in other modes it
            // may lag behind the maps.
            if (DrawMode() == 8) {
                ASSERT_EQ(BumpTables.BumpSlopeTexels[i], uint64_t{slope} | uint64_t{Maps.TextureImage[i]} << 32) << step << " " << i;
            }
            if (Avx2PixelLoops()) {
                // The copy is transposed: element 5 of row 0 is found at 5 * 512. It is checked
                // only where the AVX2 loops are in use.
                ASSERT_EQ(BumpTables.EnvByColumn[i % 512 * 512 + i / 512], Maps.EnvTable[i]) << step << " " << i;
            }
        }
    };
    // Prepares a frame without drawing it: the corner table is fitted to the vertex count, then
    // both workers' shares run one after the other, and only then are the tables complete enough
    // to check.
    const auto frame = [&](int mode, const char* step) {
        SetMode(mode);
        FitCornerTable(SceneMesh.VertexCount);
        PrepareBandCorners(FrameFor(DrawMode()), 0, 2);
        PrepareBandCorners(FrameFor(DrawMode()), 1, 2);
        check(step);
    };
    constexpr uint32_t Half = MapElements / 2;
    frame(8, "first");
    // With no map written in between, tables left from the previous frame must still hold.
    frame(8, "unchanged");
    Maps.BumpMap[3] ^= 0x55;  // row 0: its upper neighbour row wraps to the last row
    BumpMapWritten();
    frame(8, "height in row 0");
    // This is row 255, column 510, so the slope one row below it belongs to the second half and
    // must be renewed too.
    Maps.BumpMap[Half - 2] ^= 0x0F;  // the last row of the first half
    BumpMapWritten();
    frame(8, "height at the end of the first half");
    // The last height is the left neighbour of element 0 and the upper neighbour of element 511
    // through the wrap, so a change at the very end alters slopes in the first half.
    Maps.BumpMap[MapElements - 1] ^= 0x21;
    BumpMapWritten();
    frame(8, "last height");
    Maps.TextureImage[Half + 7] ^= 0x01000000u;
    TextureImageWritten();
    frame(8, "texel");
    Maps.EnvTable[Half - 1] ^= 0x00010000u;  // the last element of the first worker's rows
    // Row 255 and row 256 of column 511 sit side by side in the transposed copy, at 261887 and
    // 261888, one on each side of the split by rows.
    Maps.EnvTable[Half + 511] ^= 0x00000100u;
    EnvTableWritten();
    frame(8, "environment");
    frame(4, "mode 4");
    Maps.EnvTable[5] ^= 0x80u;
    EnvTableWritten();
    frame(4, "environment in mode 4");
    // The texel changes while mode 4 is in use, where the combined table is not checked; the
    // return to mode 8 must still pick it up, along with the height changed below.
    Maps.TextureImage[9] ^= 0x80u;
    TextureImageWritten();
    Maps.BumpMap[Half + 600] ^= 0x30;
    BumpMapWritten();
    frame(4, "height in mode 4");
    frame(8, "back in mode 8 after a texel changed");
    frame(3, "another mode");
    // The last frame before this change was in mode 3, so the update must be noticed by the next
    // mode 8 frame even though that mode was not the one in use when the height was written.
    Maps.BumpMap[Half] ^= 0x11;
    BumpMapWritten();
    frame(8, "height changed in another mode");
}
