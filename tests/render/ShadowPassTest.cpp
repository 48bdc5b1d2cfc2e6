/*
 * Checks the shadow pass, from a single darkened span up to whole frames drawn in bands, and the
 * spot light colours that shade the faces. Small cases compare the drawn pixels with sets worked
 * out by hand; the larger ones render the same scene by a plain route and by a faster or split
 * one, then demand equal frame, depth and mask buffers. The tests work on shared globals (Layout,
 * LightState, SceneMesh, Maps), so what one leaves there the next one finds. Drawing shadows needs
 * a fixed order of calls: FitShadowPointTable, PrepareShadowPoints over the vertices, then
 * DrawShadows.
 */
#include "render/ShadowPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include <algorithm>
#include <set>

#include "RenderFixture.h"
#include "maps/Lighting.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"
#include "render/DrawBand.h"

using namespace quorvane;
using quorvane::testing::Background;
using quorvane::testing::RenderArea;

namespace {

using ShadowPassTest = RenderArea;

// The two ends may come in either order and the larger is exclusive: {3, 7} and {7, 3} both darken
// columns 3 to 6, and {5, 5} darkens none. Columns are clipped to 0..63, so {60, 70} leaves 60 to
// 63. Row 0 counts as outside just like -1 and 48, while 47, the last row, is drawn.
TEST_F(ShadowPassTest, SpanDarkensItsColumnsOnceAndSkipsRowsOutside) {
    struct Case {
        int32_t xa, xb, y;
        int first, end;  // columns first <= x < end darkened
    };
    const Case cases[] = {
        {3, 7, 5, 3, 7},     {7, 3, 5, 3, 7},    {5, 5, 5, 0, 0},    {-5, 4, 5, 0, 4},
        {60, 70, 5, 60, 64}, {64, 70, 5, 0, 0},  {-3, 0, 5, 0, 0},   {3, 7, 0, 0, 0},
        {3, 7, 48, 0, 0},    {3, 7, -1, 0, 0},   {3, 7, 47, 3, 7},   {-100, 100, 1, 0, 64},
    };
    for (const Case& c : cases) {
        ClearArea();
        // The span darkens only pixels whose mask byte is 0, so marks left by the previous case
        // would hide columns that this one should draw.
        std::fill(Layout.ShadowMask, Layout.ShadowMask + Pixels(), uint8_t{0});
        ShadowSpan(c.xa, c.xb, c.y, ShadowColour);
        std::set<std::pair<int, int>> expected;
        for (int x = c.first; x < c.end; ++x) {
            expected.insert({x, c.y});
        }
        EXPECT_EQ(Drawn(), expected) << c.xa << " " << c.xb << " " << c.y;
    }
}

// Drawing a pixel also sets its mask byte to 1, and a later triangle then passes over it. (15, 15)
// lies in both triangles, yet loses 175 a channel once: 200 - 175 = 25. A second subtraction would
// take 25 down to 0, which is how the first case tells one darkening from two.
TEST_F(ShadowPassTest, OverlappingShadowsDarkenOnceWithAFloorOf0) {
    struct Case {
        uint32_t before, after;
    };
    const Case cases[] = {
        {0x00C8C8C8, 0x00191919},  // 200 -> 25, not 0
        {0x40AA10FF, 0x00000050},  // channels below 175 go to 0, the fourth byte too
        {0xFFFFFFFF, 0x00505050},
    };
    for (const Case& c : cases) {
        FillWords(Layout.FrameBuffer, Pixels(), c.before);
        std::fill(Layout.ShadowMask, Layout.ShadowMask + Pixels(), uint8_t{0});
        FillShadowTriangle({10, 10}, {40, 10}, {10, 40}, ShadowColour);
        FillShadowTriangle({5, 5}, {30, 8}, {12, 30}, ShadowColour);
        EXPECT_EQ(Pixel(15, 15), c.after) << std::hex << c.before;
        EXPECT_EQ(Layout.ShadowMask[15 * 64 + 15], 1);
        // (50, 40) is in neither triangle: the first ends at x + y = 50 and the second at column
        // 30. It has to keep its whole word, the fourth byte included.
        EXPECT_EQ(Pixel(50, 40), c.before);
    }
}

TEST_F(ShadowPassTest, TriangleCoversRowsTopToBottomMinusOneClippedToTheArea) {
    std::fill(Layout.ShadowMask, Layout.ShadowMask + Pixels(), uint8_t{0});
    // Flat top: row y covers columns 10 .. 29 - (y - 10); row 30 is not drawn.
    FillShadowTriangle({10, 10}, {30, 10}, {10, 30}, ShadowColour);
    std::set<std::pair<int, int>> expected;
    for (int y = 10; y < 30; ++y) {
        // The slanted edge is x + y = 40, itself not covered: row 10 gets columns 10 to 29, and
        // row 29, the last one, only column 10.
        for (int x = 10; x < 30 - (y - 10); ++x) {
            expected.insert({x, y});
        }
    }
    EXPECT_EQ(Drawn(), expected);

    // Partly left of the area and crossing row 0: clipped per row.
    ClearArea();
    std::fill(Layout.ShadowMask, Layout.ShadowMask + Pixels(), uint8_t{0});
    FillShadowTriangle({-20, -5}, {10, -5}, {-20, 25}, ShadowColour);
    expected.clear();
    // The slanted edge is now x + y = 5. Row 1 gets columns 0 to 3, row 4 only column 0, and from
    // row 5 on the inner loop adds nothing. Counting starts at 1 because row 0 takes no shadow.
    for (int y = 1; y < 25; ++y) {
        for (int x = 0; x < 10 - (y + 5); ++x) {
            expected.insert({x, y});
        }
    }
    EXPECT_EQ(Drawn(), expected);

    // Wholly left or wholly above: nothing, however far the other way it reaches.
    ClearArea();
    // The nearest any of these three comes is column -1 or row -1, one step outside. The last one
    // also spans the full 16-bit range of rows, so a clip that looked at rows alone would let it
    // through.
    FillShadowTriangle({-30, 5}, {-1, 40}, {-10, 47}, ShadowColour);
    FillShadowTriangle({5, -30}, {60, -1}, {30, -10}, ShadowColour);
    FillShadowTriangle({-32768, -32768}, {-32768, 32767}, {-1, 0}, ShadowColour);
    EXPECT_TRUE(Drawn().empty());

    // Corners at the ends of the 16-bit range: steps wrap, nothing breaks.
    FillShadowTriangle({-32768, -32768}, {32767, 32767}, {32767, -32768}, ShadowColour);
}

// The matrix takes v to (D . l) v + (D . v) l, without a division. Here D . l = 0.125 - 0.125 +
// 0.75 = 0.75 and D . v = 1.5 - 0.5 + 8 = 9, so x becomes 0.75 * 3 + 9 * 0.25 = 4.5, y becomes -6
// and z 12.75.
TEST(ShadowMatrix, PushesTheCornerAlongItsRay) {
    const float direction[4] = {0.5f, 0.25f, 1.0f, 0.0f};
    std::copy(direction, direction + 4, LightState.LightDirection);
    const Vec3 l = {0.25f, -0.5f, 0.75f};
    const Vec3 v = {3.0f, -2.0f, 8.0f};
    const Mat4 m = BuildShadowMatrix(l);
    const float dl = 0.5f * 0.25f - 0.25f * 0.5f + 0.75f;  // D . l
    const float dv = 0.5f * 3.0f - 0.25f * 2.0f + 8.0f;    // D . v
    const float expected[3] = {dl * v.x + dv * l.x, dl * v.y + dv * l.y, dl * v.z + dv * l.z};
    for (int j = 0; j < 3; ++j) {
        // Points are row vectors: element 4 * i + j takes component i of the input to component j
        // of the result, and elements 12 to 14 hold the translation. Reading the matrix the other
        // way round would transpose it.
        const float p = ((v.x * m.m[j] + v.y * m.m[4 + j]) + v.z * m.m[8 + j]) + m.m[12 + j];
        EXPECT_FLOAT_EQ(p, expected[j]) << j;
    }
    EXPECT_EQ(m.m[15], dl);  // row 3 is 0 but for the diagonal
    EXPECT_EQ(m.m[12], 0.0f);
}

// With d the dot product of the normal and the direction to the light, a channel is MidColour +
// LowColour * d + HighColour * (a power of d), rounded and held to 0..255. A d that is zero,
// negative or not a number leaves MidColour alone.
TEST(SpotLight, CornerColoursWithTheStartLight0) {
    LightState.Lights[0].MidColour = {{51, 71, 11, 0}};
    LightState.Lights[0].LowColour = {{15, 99, 17, 0}};
    LightState.Lights[0].HighColour = {{255, 255, 5, 0}};
    const float spot[4] = {-500, -500, -900, 0};
    std::copy(spot, spot + 4, LightState.SpotLight);
    const Vec3 corner = {-500, -500, -901};  // the light lies along +z, one unit off
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Vec3 normal;
        uint8_t blue, green, red;
    };
    // The weights are stored green, red, blue. At d = 1 blue is 11 + 17 + 5 = 33, while green, 51
    // + 15 + 255 = 321, and red, 71 + 99 + 255 = 425, stop at 255. At d = 0.5 the power term is
    // too small to show: blue is 11 + 8.5 = 19.5 and goes to 20, green 51 + 7.5 = 58.5 to 58, red
    // 71 + 49.5 = 120.5 to 120.
    const Case cases[] = {
        {{0, 0, 1}, 33, 255, 255},   // d = 1: the highlight
        {{0, 0, -1}, 11, 51, 71},    // facing away: the ambient weights
        {{1, 0, 0}, 11, 51, 71},     // d = 0
        {{nan, 0, 0}, 11, 51, 71},   // a non-number counts as 0
        {{0, 0, 0.5f}, 20, 58, 120}, // 19.5, 58.5, 120.5 round to even
        {{0, 0, 1e30f}, 255, 255, 255},
    };
    for (const Case& c : cases) {
        uint8_t out[3];
        SpotLightColour(corner, c.normal, out);
        // The output bytes run blue, green, red, unlike the weights, so mixing up the two orders
        // shows here: the three MidColour values all differ.
        EXPECT_EQ(out[0], c.blue) << c.normal.x << " " << c.normal.z;
        EXPECT_EQ(out[1], c.green) << c.normal.x << " " << c.normal.z;
        EXPECT_EQ(out[2], c.red) << c.normal.x << " " << c.normal.z;
    }
}

TEST_F(ShadowPassTest, FourWideSpanEqualsTheScalarSpan) {
    // Random spans over random pixels and masks (marked, unmarked, and
    // bytes other than 0 and 1, which only the unmarked test reads).
    std::mt19937 random(4);
    // Both limits are inclusive. The spans below therefore start and end up to ten columns outside
    // the 64 of the area, and rows run from -2 to 49, so clipping on each side is met along with
    // every alignment of the two ends.
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<uint32_t> frame(Pixels());
    std::vector<uint8_t> mask(Pixels());
    for (int trial = 0; trial < 3000; ++trial) {
        for (uint32_t i = 0; i < Pixels(); ++i) {
            frame[i] = random();
            // About one byte in six is drawn from the whole range 0 to 255; the others are 0 or 1
            // with equal chance, so marked and unmarked pixels mix within a group of four.
            mask[i] = uint8_t(pick(0, 5) == 0 ? pick(0, 255) : pick(0, 1));
        }
        const int32_t xa = pick(-10, 74), xb = pick(-10, 74), y = pick(-2, 49);
        // Half the trials subtract a random colour, so that the channels lose different amounts
        // and a mix-up between them, hidden by equal amounts, would show.
        const uint32_t colour = trial % 2 ? ShadowColour : uint32_t(random());
        std::copy(frame.begin(), frame.end(), Layout.FrameBuffer);
        std::copy(mask.begin(), mask.end(), Layout.ShadowMask);
        ShadowSpan(xa, xb, y, colour);
        const std::vector<uint32_t> fastFrame(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
        const std::vector<uint8_t> fastMask(Layout.ShadowMask, Layout.ShadowMask + Pixels());
        // ShadowSpan changed both buffers, so the scalar version must start again from the saved
        // copies. Otherwise it would find its pixels marked already and draw nothing.
        std::copy(frame.begin(), frame.end(), Layout.FrameBuffer);
        std::copy(mask.begin(), mask.end(), Layout.ShadowMask);
        ShadowSpanScalar(xa, xb, y, colour);
        ASSERT_EQ(fastFrame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels())) << trial;
        ASSERT_EQ(fastMask, std::vector<uint8_t>(Layout.ShadowMask, Layout.ShadowMask + Pixels())) << trial;
    }
}

TEST_F(ShadowPassTest, ShadowsOfBandsAreTheShadowsOfTheWholeArea) {
    // The pieces the band workers run, over parts of the rows and of the
    // vertices, leave what the triangles darkening one by one leave: small
    // triangles, and wide ones whose edges run far outside the area.
    for (int i = 0; i < MapElements; ++i) {
        // The multiplier is odd, so different indices give different 32-bit words, and a backdrop
        // pixel copied from the wrong texel cannot match by chance.
        Maps.TextureImage[i] = static_cast<uint32_t>(i) * 2654435761u;
    }
    TextureImageWritten();
    struct Case {
        unsigned seed;
        float spread;  // corners within +-spread of a face's centre (z four times that)
        uint32_t faces;
    };
    const Case cases[] = {{8, 60, 20}, {9, 2, 600}, {10, 6, 600}, {11, 20, 300}, {12, 3000, 300}};
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        std::uniform_real_distribution<float> centre(-40, 40);
        std::uniform_real_distribution<float> offset(-c.spread, c.spread);
        // AllocateMesh takes no arguments, so the counts must be set before the call. The largest
        // case has 600 faces and 1800 vertices, which the 16-bit corner indices can hold.
        SceneMesh.VertexCount = 3 * c.faces;
        SceneMesh.FaceCount = c.faces;
        AllocateMesh();
        for (uint32_t f = 0; f < c.faces; ++f) {
            const Vec3 middle = {centre(random), centre(random), centre(random)};
            for (uint32_t k = 0; k < 3; ++k) {
                SceneMesh.ScreenVertices[3 * f + k] =
                    Vec3{middle.x + offset(random), middle.y + offset(random), middle.z + offset(random) * 4};
            }
        }
        for (uint32_t f = 0; f < c.faces; ++f) {
            SceneMesh.Faces[f] = Face{{uint16_t(3 * f), uint16_t(3 * f + 1), uint16_t(3 * f + 2)}};
        }
        // The reference: the backdrop, then each face's triangle darkening as
        // it goes, through FillShadowTriangle with the shadow corners of the pass.
        ClearArea();
        // Backdrop and mask come before the triangles: the shadows subtract from the colours
        // already in the frame, and marks left from before would block them.
        ShadowBackdrop({0, Layout.RenderHeight});
        ClearShadowMask({0, Layout.RenderHeight});
        for (uint32_t f = 0; f < c.faces; ++f) {
            ShadowPoint corners[3];
            for (int k = 0; k < 3; ++k) {
                const Vec3& v = SceneMesh.ScreenVertices[3 * f + k];
                // The ray runs from the light to the vertex and is scaled to length 1 before the
                // matrix is built. Each vertex has its own ray, and so its own matrix.
                Vec3 ray = VecSub(v, Vec3{LightState.SpotLight[0], LightState.SpotLight[1], LightState.SpotLight[2]});
                VecNormalize(ray);
                Vec3 p;
                const Mat4 m = BuildShadowMatrix(ray);
                TransformPoints4(&v, &p, 1, m);
                // Corners are 16-bit. Values beyond the range stop at its ends, so 40000 becomes
                // 32767 instead of wrapping to -25536, which would throw the corner to the
                // opposite side.
                const auto saturate = [](long long n) {
                    return int16_t(n < -32768 ? -32768 : n > 32767 ? 32767 : n);
                };
                // Infinities, non-numbers and values of 2^31 or more in size all become INT32_MIN,
                // which saturate then turns into -32768. The long long leaves room to add half the
                // area's size without overflow.
                const auto nearest = [](float x) -> long long {
                    return std::isfinite(x) && std::fabs(x) < 2147483648.0f ? (long long)std::nearbyint(x)
                                                                             : INT32_MIN;
                };
                corners[k] = {saturate(nearest(p.x) + Layout.RenderWidth / 2), saturate(nearest(p.y) + Layout.RenderHeight / 2)};
            }
            FillShadowTriangle(corners[0], corners[1], corners[2], ShadowColour);
        }
        const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
        const std::vector<uint32_t> depth(Layout.DepthBuffer, Layout.DepthBuffer + Pixels());
        const std::vector<uint8_t> mask(Layout.ShadowMask, Layout.ShadowMask + Pixels());
        // Without a single marked pixel the comparisons below would agree on an empty picture and
        // prove nothing.
        EXPECT_NE(std::count(mask.begin(), mask.end(), uint8_t{1}), 0) << c.seed;
        // The same rows cut three ways: whole, in two halves with the lower one first, and in five
        // uneven pieces with a single row at either end. Each split covers every row exactly once;
        // the order within it must not matter.
        const std::vector<std::vector<RenderBand>> splits = {
            {{0, Layout.RenderHeight}},
            {{Layout.RenderHeight / 2, Layout.RenderHeight}, {0, Layout.RenderHeight / 2}},
            {{0, 1}, {1, 7}, {7, 30}, {30, Layout.RenderHeight - 1}, {Layout.RenderHeight - 1, Layout.RenderHeight}},
        };
        for (const std::vector<RenderBand>& bands : splits) {
            ClearArea();
            for (const RenderBand& rows : bands) {
                ShadowBackdrop(rows);
                ClearShadowMask(rows);
            }
            const uint32_t half = SceneMesh.VertexCount / 2;
            // The table has to be fitted to all vertices before any part is filled, and both parts
            // must be filled before the first band draws, since a face in any band may use any
            // vertex.
            FitShadowPointTable(SceneMesh.VertexCount);
            PrepareShadowPoints(0, half);
            PrepareShadowPoints(half, SceneMesh.VertexCount);
            for (const RenderBand& rows : bands) {
                DrawShadows(rows);
            }
            EXPECT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels())) << c.seed;
            EXPECT_EQ(depth, std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + Pixels())) << c.seed;
            EXPECT_EQ(mask, std::vector<uint8_t>(Layout.ShadowMask, Layout.ShadowMask + Pixels())) << c.seed;
        }
        FreeMesh();
    }
    // The mesh has been freed, so the counts go back to 0 and later code has no faces or vertices
    // to look up in it.
    SceneMesh.VertexCount = SceneMesh.FaceCount = 0;
    std::fill(std::begin(Maps.TextureImage), std::end(Maps.TextureImage), 0u);
    TextureImageWritten();
}

// 50 faces of random size about random middles (none when spread is 0).
void MakeScatteredFaces(unsigned seed, float spread) {
    // The same seed and spread give the same faces again, which lets a test build one scene for
    // the reference and once more for the run under test. Callers release the mesh with FreeMesh
    // before asking for the next.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> centre(-40, 40);
    std::uniform_real_distribution<float> offset(-spread, spread);
    SceneMesh.VertexCount = 3 * 50;
    SceneMesh.FaceCount = 50;
    AllocateMesh();
    for (uint32_t f = 0; f < 50; ++f) {
        const Vec3 middle = {centre(random), centre(random), centre(random)};
        for (uint32_t k = 0; k < 3; ++k) {
            SceneMesh.ScreenVertices[3 * f + k] =
                Vec3{middle.x + offset(random), middle.y + offset(random), middle.z + offset(random) * 4};
            // Corners are not shared between faces: face f owns vertices 3 * f to 3 * f + 2, the
            // last face 147 to 149.
            SceneMesh.Faces[f].Corner[k] = uint16_t(3 * f + k);
        }
    }
    // The vertices stay, so the points are still prepared for 150 of them; only the faces that
    // would draw are gone.
    if (spread == 0) {
        SceneMesh.FaceCount = 0;  // no shadow at all
    }
}

TEST_F(ShadowPassTest, AreasWithoutColumnsOrWithFewRowsMarkOnlyInside) {
    // Wide triangles straddle column 0 and every row: an area of no columns
    // marks nothing, and one of a few rows marks only its own rows (run
    // under the sanitizers, any write outside the buffers fails).
    std::mt19937 random(21);
    std::uniform_real_distribution<float> corner(-3000, 3000);
    constexpr uint32_t Faces = 200;
    SceneMesh.VertexCount = 3 * Faces;
    SceneMesh.FaceCount = Faces;
    AllocateMesh();
    for (uint32_t i = 0; i < 3 * Faces; ++i) {
        SceneMesh.ScreenVertices[i] = Vec3{corner(random), corner(random), corner(random)};
    }
    for (uint32_t f = 0; f < Faces; ++f) {
        SceneMesh.Faces[f] = Face{{uint16_t(3 * f), uint16_t(3 * f + 1), uint16_t(3 * f + 2)}};
    }
    // The render area is the window less 400 columns and 100 rows, hence the sums in
    // CreateRenderBuffers. 17 columns is no multiple of four, which leaves a remainder to a loop
    // that takes four pixels at a time.
    const struct {
        int columns, rows;
    } areas[] = {{0, 8}, {0, 0}, {64, 0}, {64, 1}, {64, 2}, {17, 8}};
    for (const auto& area : areas) {
        ASSERT_TRUE(CreateRenderBuffers(area.columns + 400, area.rows + 100));
        ShadowPass();
        ShadowMarks marks;
        DrawShadows({0, Layout.RenderHeight}, marks);
        // Left >= Right stands for no marks. An area of one row is empty as well, because row 0 is
        // never shadowed; with two rows, row 1 alone can be marked.
        if (area.columns == 0 || area.rows < 2) {
            EXPECT_GE(marks.Left, marks.Right) << area.columns << " x " << area.rows;
        } else {
            EXPECT_LT(marks.Left, marks.Right) << area.columns << " x " << area.rows;
        }
        EXPECT_LE(marks.Right, Layout.RenderWidth);
    }
}

// First loop: each scene on a wholly cleared mask, its frame and mask saved. Second loop: the same
// scenes by the same seeds, with the mask carried from frame to frame. A small scene after a wide
// one, such as spread 2 after 3000, shows marks that were not cleared, since they would remain in
// the mask and keep new shadows from darkening there.
TEST_F(ShadowPassTest, KeptMarksClearWhatTheLastShadowsMarked) {
    // Frame after frame on the same two bands, each clearing only what the
    // last one marked there, the shadows moving, growing and shrinking: each
    // frame leaves what a frame on a wholly clear mask leaves.
    const float spreads[] = {3000, 2, 60, 0, 6, 3000, 20, 3000};
    const RenderBand bands[2] = {{0, Layout.RenderHeight / 2}, {Layout.RenderHeight / 2, Layout.RenderHeight}};
    std::vector<std::vector<uint32_t>> frames;
    std::vector<std::vector<uint8_t>> masks;
    for (unsigned i = 0; i < std::size(spreads); ++i) {
        MakeScatteredFaces(20 + i, spreads[i]);
        ClearArea();
        ClearShadowMask({0, Layout.RenderHeight});
        FitShadowPointTable(SceneMesh.VertexCount);
        PrepareShadowPoints(0, SceneMesh.VertexCount);
        DrawShadows({0, Layout.RenderHeight});
        frames.emplace_back(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
        masks.emplace_back(Layout.ShadowMask, Layout.ShadowMask + Pixels());
        FreeMesh();
    }
    // The first frame finds no record of these rows and clears them whole.
    std::fill(Layout.ShadowMask, Layout.ShadowMask + Pixels(), uint8_t{1});
    // One record for each band, kept through all frames. DrawShadows notes there what it marked,
    // and ClearShadowMarks uses it in the next frame, so a record must stay with the same rows.
    ShadowMarks kept[2];
    for (unsigned i = 0; i < std::size(spreads); ++i) {
        MakeScatteredFaces(20 + i, spreads[i]);
        ClearArea();
        // Clearing comes before drawing, for it reads the record of the previous frame, which
        // DrawShadows then replaces.
        for (int b = 0; b < 2; ++b) {
            ClearShadowMarks(bands[b], kept[b]);
        }
        FitShadowPointTable(SceneMesh.VertexCount);
        PrepareShadowPoints(0, SceneMesh.VertexCount);
        for (int b = 0; b < 2; ++b) {
            DrawShadows(bands[b], kept[b]);
        }
        EXPECT_EQ(frames[i], std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels())) << i;
        EXPECT_EQ(masks[i], std::vector<uint8_t>(Layout.ShadowMask, Layout.ShadowMask + Pixels())) << i;
        FreeMesh();
    }
    // Another write of the mask makes the next clear whole again.
    ShadowSpan(0, Layout.RenderWidth, 5, ShadowColour);
    std::fill(Layout.ShadowMask, Layout.ShadowMask + Pixels(), uint8_t{1});
    ClearShadowMarks(bands[0], kept[0]);
    // Only the first band was cleared, so only the upper half of the rows is looked at.
    EXPECT_TRUE(std::all_of(Layout.ShadowMask, Layout.ShadowMask + Layout.RenderWidth * (Layout.RenderHeight / 2), [](uint8_t m) { return m == 0; }));
    SceneMesh.VertexCount = SceneMesh.FaceCount = 0;
}

TEST_F(ShadowPassTest, PaintsTheBackdropAndClearsTheMask) {
    for (int i = 0; i < MapElements; ++i) {
        Maps.TextureImage[i] = static_cast<uint32_t>(i);
    }
    TextureImageWritten();
    std::fill(Layout.ShadowMask, Layout.ShadowMask + Pixels(), uint8_t{1});
    // With no faces nothing can mark the mask, so a byte other than 0 is one that the pass failed
    // to clear.
    SceneMesh.FaceCount = 0;
    ShadowPass();
    // Texels hold their own index and a texture row is 512 long, so pixel (1, 1) showing 513
    // proves that it took column 1 of row 1. Depths are stored times 256.
    EXPECT_EQ(Pixel(1, 1), static_cast<uint32_t>(1 * 512 + 1));
    EXPECT_EQ(Depth(1, 1), BackdropDepth * 256);
    EXPECT_EQ(Depth(40, 30), BackdropDepth * 256);
    EXPECT_EQ(Pixel(0, 10), Background);  // row 0 and column 0 stay
    EXPECT_EQ(Pixel(10, 0), Background);
    for (uint32_t i = 0; i < Pixels(); ++i) {
        ASSERT_EQ(Layout.ShadowMask[i], 0) << i;
    }
}

TEST_F(ShadowPassTest, KeptBackdropEqualsClearingAndPaintingAfresh) {
    // The reference: the rows cleared (the frame only when asked), then the
    // backdrop painted. The calls go on through changes of texture, frame
    // contents, far depth, rows and area size, each compared.
    std::mt19937 random(21);
    const auto fillTexture = [&] {
        for (uint32_t& texel : Maps.TextureImage) {
            texel = static_cast<uint32_t>(random());
        }
        TextureImageWritten();
    };
    fillTexture();
    struct Step {
        int width;  // render area width; 0 keeps the area
        bool clearFrame;
        uint32_t farDepth;
        bool split;     // the two halves of the rows, else the whole area
        bool texture;   // a new texture first
        int texelMove;  // one texel changed first (its index, -1 none)
    };
    // Unchanged steps follow each other so that a kept backdrop gets used, then one thing changes
    // at a time. Texel 1 * 512 + 1 is the one pixel (1, 1) shows; 511 * 512 + 511 is the last of
    // 512 rows of 512. A far depth equal to the backdrop's own makes the two indistinguishable.
    // The second 80 makes the buffers anew at an unchanged size.
    const Step steps[] = {
        {0, true, DepthClearInteger, true, false, -1},   {0, true, DepthClearInteger, true, false, -1},
        {0, false, DepthClearInteger, true, false, -1},  {0, true, DepthClearInteger, true, true, -1},
        {0, true, DepthClearInteger, true, false, 1 * 512 + 1}, {0, true, DepthClearInteger, true, false, 511 * 512 + 511},
        {0, false, BackdropDepth * 256, true, false, -1}, {0, true, 0x7FFFFFFF, false, false, -1},
        {0, true, DepthClearInteger, false, false, -1},  {80, true, DepthClearInteger, true, false, -1},
        {80, false, DepthClearInteger, true, false, -1}, {0, true, DepthClearInteger, true, false, -1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.width != 0) {
            ASSERT_TRUE(CreateRenderBuffers(step.width + 400, 148));
        }
        if (step.texture) {
            fillTexture();
        }
        if (step.texelMove >= 0) {
            // Flipping the top bit of three bytes changes the texel whatever it held, by 128 in
            // each of them.
            Maps.TextureImage[step.texelMove] ^= 0x00808080u;
            TextureImageWritten();
        }
        // Sized after CreateRenderBuffers, as Pixels() follows the area. Random contents show
        // whether uncleared pixels, such as row 0 and column 0 when clearFrame is false, are
        // really left as they were.
        std::vector<uint32_t> before(Pixels());
        for (uint32_t& pixel : before) {
            pixel = static_cast<uint32_t>(random());
        }
        const std::vector<RenderBand> parts = step.split
                                                  ? std::vector<RenderBand>{{0, Layout.RenderHeight / 2},
                                                                            {Layout.RenderHeight / 2, Layout.RenderHeight}}
                                                  : std::vector<RenderBand>{{0, Layout.RenderHeight}};
        std::copy(before.begin(), before.end(), Layout.FrameBuffer);
        // A filler that matches none of the far depths used here, so a depth word that one route
        // forgets to write shows up as a difference.
        FillWords(Layout.DepthBuffer, Pixels(), 0x5A5A5A5A);
        for (const RenderBand& rows : parts) {
            if (step.clearFrame) {
                FillWords(Layout.FrameBuffer + rows.bandTop * Layout.RenderWidth, (rows.bandBottom - rows.bandTop) * Layout.RenderWidth, 0);
            }
            FillWords(Layout.DepthBuffer + rows.bandTop * Layout.RenderWidth, (rows.bandBottom - rows.bandTop) * Layout.RenderWidth,
                      step.farDepth);
            ShadowBackdrop(rows);
        }
        const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
        const std::vector<uint32_t> depth(Layout.DepthBuffer, Layout.DepthBuffer + Pixels());
        std::copy(before.begin(), before.end(), Layout.FrameBuffer);
        FillWords(Layout.DepthBuffer, Pixels(), 0x5A5A5A5A);
        for (const RenderBand& rows : parts) {
            // Starts from the same frame and filler as the reference and does in one call what
            // took two fills and ShadowBackdrop above.
            ClearRowsAndPaintBackdrop(rows, step.clearFrame, step.farDepth);
        }
        ASSERT_EQ(frame, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels())) << "step " << i;
        ASSERT_EQ(depth, std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + Pixels())) << "step " << i;
    }
    std::fill(std::begin(Maps.TextureImage), std::end(Maps.TextureImage), 0u);
    TextureImageWritten();
}

TEST_F(ShadowPassTest, ShadowsOverALeftBackdropEqualShadowsOverAPaintedOne) {
    // Frame after frame as the band workers draw mode 0, the backdrop's
    // colours left to the shadows and copied in darkened, against the same
    // frame with the backdrop painted before the shadows. A texel changes
    // halfway, so that one frame paints the backdrop afresh; the frame is
    // cleared, or kept as motion blur keeps it.
    std::mt19937 random(33);
    for (uint32_t& texel : Maps.TextureImage) {
        texel = static_cast<uint32_t>(random());
    }
    TextureImageWritten();
    const float spreads[] = {3000, 20, 60, 0, 3000, 6, 3000};
    const RenderBand bands[2] = {{0, Layout.RenderHeight / 2}, {Layout.RenderHeight / 2, Layout.RenderHeight}};
    ShadowMarks kept[2];
    bool marked = false;
    for (unsigned i = 0; i < std::size(spreads); ++i) {
        if (i == 4) {
            Maps.TextureImage[1 * 512 + 1] ^= 0x00808080u;
            TextureImageWritten();
        }
        // Frames 1 and 4 keep the old picture. Frame 4 is also the one with the changed texel, so
        // painting afresh is tried on an uncleared frame too.
        const bool clearFrame = i % 3 != 1;
        MakeScatteredFaces(40 + i, spreads[i]);
        std::vector<uint32_t> before(Pixels());
        for (uint32_t& pixel : before) {
            pixel = static_cast<uint32_t>(random());
        }
        std::copy(before.begin(), before.end(), Layout.FrameBuffer);
        FillWords(Layout.DepthBuffer, Pixels(), 0x5A5A5A5A);
        const BackdropRecord* left[2];
        for (int b = 0; b < 2; ++b) {
            // A null result means the backdrop has been painted already. Otherwise its colours are
            // still missing from the frame, and the record must go to DrawShadows for the same
            // band, which fills them in. Frame 3 has no faces, so there DrawShadows has the
            // backdrop to deliver without any shadow.
            left[b] = ClearRowsAndStartBackdrop(bands[b], clearFrame, DepthClearInteger);
            ClearShadowMarks(bands[b], kept[b]);
        }
        EXPECT_EQ(left[0] == nullptr, i == 0 || i == 4) << i;  // a new texture, a changed texel
        FitShadowPointTable(SceneMesh.VertexCount);
        PrepareShadowPoints(0, SceneMesh.VertexCount);
        for (int b = 0; b < 2; ++b) {
            DrawShadows(bands[b], kept[b], left[b]);
        }
        const std::vector<uint32_t> frame(Layout.FrameBuffer, Layout.FrameBuffer + Pixels());
        const std::vector<uint32_t> depth(Layout.DepthBuffer, Layout.DepthBuffer + Pixels());
        const std::vector<uint8_t> mask(Layout.ShadowMask, Layout.ShadowMask + Pixels());

        // The reference starts from the same random frame. It clears the whole mask and passes
        // neither kept marks nor a backdrop record, so it relies on nothing from earlier frames.
        std::copy(before.begin(), before.end(), Layout.FrameBuffer);
        FillWords(Layout.DepthBuffer, Pixels(), 0x5A5A5A5A);
        for (const RenderBand& rows : bands) {
            ClearRowsAndPaintBackdrop(rows, clearFrame, DepthClearInteger);
            ClearShadowMask(rows);
        }
        for (const RenderBand& rows : bands) {
            DrawShadows(rows);
        }
        EXPECT_EQ(std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + Pixels()), frame) << i;
        EXPECT_EQ(std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + Pixels()), depth) << i;
        EXPECT_EQ(std::vector<uint8_t>(Layout.ShadowMask, Layout.ShadowMask + Pixels()), mask) << i;
        marked = marked || std::count(mask.begin(), mask.end(), uint8_t{1}) != 0;
        FreeMesh();
    }
    // At least one frame must have cast a shadow, or the darkened copying was never tried. Asked
    // once for all frames, since the scene of spread 0 rightly marks nothing.
    EXPECT_TRUE(marked);
    SceneMesh.VertexCount = SceneMesh.FaceCount = 0;
    std::fill(std::begin(Maps.TextureImage), std::end(Maps.TextureImage), 0u);
    TextureImageWritten();
}

// Random vectors of every size, with the special values mixed in: zero,
// the light's own position, infinities, non-numbers, ties of the rounding.
std::vector<Vec3> VertexMix(unsigned seed, size_t count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> pick(0, 19);
    const float specials[] = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, 1e-30f, 1e30f, 3e38f,
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    std::vector<Vec3> vectors(count);
    for (size_t i = 0; i < count; ++i) {
        // pick(random) % 9 is 0 to 8, so the scale runs from 0.1 to 10^7.
        const float scale = std::pow(10.0f, float(pick(random) % 9) - 1);
        float c[3];
        for (float& component : c) {
            const int kind = pick(random);
            // Of 20 kinds, 2 give a special value, 8 a plain random one and 10 a multiple of one
            // half: 0.37 * 10 * 2 = 7.4 rounds to 7, halved 3.5, a tie when rounded to a whole
            // number.
            component = kind < 2 ? specials[pick(random) % 10] : std::nearbyint(unit(random) * scale * 2) / 2;
            if (kind >= 2 && kind < 10) {
                component = unit(random) * scale;
            }
        }
        // One vector in twenty is the light's own position, where the ray to it has length 0 and
        // no direction.
        vectors[i] = pick(random) == 0 ? Vec3{LightState.SpotLight[0], LightState.SpotLight[1], LightState.SpotLight[2]} : Vec3{c[0], c[1], c[2]};
    }
    return vectors;
}

TEST_F(ShadowPassTest, FourWideShadowPointsEqualThePointByPointOnes) {
    // 100003 is 4 * 25000 + 3, so three points are left over after the last full group of four.
    const std::vector<Vec3> screen = VertexMix(31, 100003);
    std::vector<ShadowPoint> points(screen.size());
    ShadowPointsOf(screen.data(), uint32_t(screen.size()), points.data());
    for (size_t i = 0; i < screen.size(); ++i) {
        const ShadowPoint expected = ShadowPointOf(screen[i]);
        ASSERT_EQ(points[i].x, expected.x) << i;
        ASSERT_EQ(points[i].y, expected.y) << i;
    }
}

TEST(SpotLight, FourWideColoursEqualTheCornerByCornerOnes) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> channel(0, 400);
    const std::vector<Vec3> positions = VertexMix(41, 100000);
    std::vector<Vec3> normals = VertexMix(42, 100000);
    std::uniform_real_distribution<float> unit(-1, 1);
    // Even entries only, so a group of four mixes aimed normals with arbitrary ones: the first is
    // close to the light's direction, the third spread widely, the second and fourth as VertexMix
    // made them.
    for (size_t i = 0; i < normals.size(); i += 2) {
        // Half of them unit normals near the direction to the light, where
        // the power term is large.
        Vec3 n = VecSub(Vec3{LightState.SpotLight[0], LightState.SpotLight[1], LightState.SpotLight[2]}, positions[i]);
        VecNormalize(n);
        const float spread = i % 4 == 0 ? 0.05f : 1.0f;
        n = {n.x + unit(random) * spread, n.y + unit(random) * spread, n.z + unit(random) * spread};
        VecNormalize(n);
        normals[i] = n;
    }
    for (int light = 0; light < 4; ++light) {
        // Weights go up to 400, past what a byte holds, so the limit at 255 is reached by single
        // terms as well as by sums.
        for (int c = 0; c < 4; ++c) {
            // Weight 0 of the power term meets infinite powers too.
            LightState.Lights[0].HighColour.Channel[c] = uint16_t(light == 1 ? 0 : channel(random));
            LightState.Lights[0].MidColour.Channel[c] = uint16_t(channel(random));
            LightState.Lights[0].LowColour.Channel[c] = uint16_t(channel(random));
        }
        for (size_t i = 0; i + 4 <= positions.size(); i += 4) {
            uint32_t packed[4];
            SpotLightColours4(&positions[i], &normals[i], packed);
            for (size_t k = 0; k < 4; ++k) {
                uint8_t out[3];
                SpotLightColour(positions[i + k], normals[i + k], out);
                // A packed colour has blue in the low byte, then green, then red. The comparison
                // takes in the whole word, so the top byte must be 0.
                ASSERT_EQ(packed[k], uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16)
                    << light << " " << i + k;
            }
        }
    }
    ResetLights();
}

TEST_F(ShadowPassTest, Mode0ShadesFacesWithTheSpotColoursInTheFillersOrder) {
    LightState.Lights[0].MidColour = {{51, 71, 11, 0}};
    LightState.Lights[0].LowColour = {{15, 99, 17, 0}};
    LightState.Lights[0].HighColour = {{255, 255, 5, 0}};
    SceneMesh.VertexCount = 3;
    SceneMesh.FaceCount = 1;
    AllocateMesh();
    // Equal depth and equal normals give the three corners the same colour, so the inside of the
    // face is uniform and one pixel can stand for it.
    const Vec3 corners[3] = {{10, 10, 20}, {40, 12, 20}, {12, 40, 20}};
    for (int k = 0; k < 3; ++k) {
        SceneMesh.ScreenVertices[k] = corners[k];
        SceneMesh.ViewNormals[k] = {0, 0, 1};  // away from the light (at z -900): the ambient weights
    }
    SceneMesh.Faces[0] = Face{{0, 1, 2}};
    Buttons.PanelButtons[ButtonDrawMode].State = 0;
    DrawBandRows(FrameFor(DrawMode()), {0, Layout.RenderHeight});
    // 0x47 is 71, 0x33 is 51 and 0x0B is 11. The top byte is masked off and not checked.
    EXPECT_EQ(Pixel(15, 15) & 0x00FFFFFF, 0x0047330Bu);  // red 71, green 51, blue 11
    EXPECT_EQ(Depth(15, 15), 20 * 256);
    FreeMesh();
}

}  // namespace
