#include "maps/Textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"

using namespace quorvane;

namespace {

uint32_t Texel(int row, int column) { return Maps.TextureImage[row * MapSize + column]; }

// Every texel different: its own index.
void FillNumbered() {
    for (uint32_t i = 0; i < MapElements; ++i) {
        Maps.TextureImage[i] = i;
    }
    TextureImageWritten();
}

// The row or column that position p shows after a shift by d: the moved
// part takes p + d, the uncovered part keeps its own; a whole image or more
// moves nothing.
int Source(int p, int d) {
    if (d >= MapSize || d <= -MapSize) return p;
    if (d > 0) return p <= MapSize - 1 - d ? p + d : p;
    if (d < 0) return p >= -d ? p + d : p;
    return p;
}

}  // namespace

TEST(Textures, PatternPixels) {
    MakeStripeTexture();
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(Texel(0, c), 0xFFFFFFFFu) << c;
        EXPECT_EQ(Texel(0, c + 16), 0x00FF0000u) << c;
    }
    EXPECT_EQ(Texel(511, 511), 0x00FF0000u);
    EXPECT_EQ(Texel(300, 32), 0xFFFFFFFFu);

    MakeXorTexture();
    EXPECT_EQ(Texel(3, 5), 0x00060606u);
    EXPECT_EQ(Texel(0, 256), 0u);
    EXPECT_EQ(Texel(255, 0), 0x00FFFFFFu);
    EXPECT_EQ(Texel(511, 1), 0x00FEFEFEu);

    MakeWhiteTexture();
    for (uint32_t i = 0; i < MapElements; i += 4099) {
        EXPECT_EQ(Maps.TextureImage[i], 0xFFFFFFFFu);
    }
    EXPECT_EQ(Maps.TextureImage[MapElements - 1], 0xFFFFFFFFu);
}

TEST(Textures, CoordinatesOfTheFourProjections) {
    struct Case {
        uint8_t projection;
        Vec3 vertex;
        int16_t u, v;
    };
    const Case cases[] = {
        // The fit's edge, +-1, stays on the map: 512 becomes 511, nothing else moves.
        {0, {1, -1, 0}, 511, 0},
        {1, {0, 1, 1}, 511, 511},
        {2, {0, 1, -1}, 0, 511},
        {0, {1 + 1.0f / 512, 1 - 1.0f / 1024, 0}, 511, 511},  // 512.5 and 511.75 round to 512
        {0, {1 + 1.0f / 256, -1 - 1.0f / 256, 0}, 513, -1},   // beyond the edge: as computed
        {0, {0.5f, 0.25f, 0}, 384, 320},
        {0, {0.5f / 256, 1.5f / 256, 0}, 256, 258},  // 256.5 and 257.5: ties to even
        {1, {0.5f, 0.25f, -1}, 320, 0},
        {2, {0.5f, 0.25f, -1}, 0, 320},
        {3, {0, 0, 1}, 256, 256},
        {3, {1, 0, 0}, 320, 256},
        {3, {0, 1, 0}, 256, 320},
        {3, {0, -1, 0}, 256, 192},
        {3, {0, 0, -1}, 384, 256},
        {3, {0, 0, 0}, 256, 256},
        // A wild vertex: non-numbers give 0, huge values stick at the 16-bit ends.
        {0, {NAN, INFINITY, 0}, 0, 0},
        {0, {1e30f, -1e30f, 0}, 32767, -32768},
        {3, {NAN, 0, 1}, 0, 0},
    };
    ResetPanelButtons();
    SceneMesh.VertexCount = 1;
    SceneMesh.FaceCount = 0;
    AllocateMesh();
    for (const Case& c : cases) {
        Buttons.PanelButtons[ButtonTexMapping].State = c.projection;
        SceneMesh.Vertices[0] = c.vertex;
        ComputeTexCoords(ButtonState(ButtonTexMapping));
        EXPECT_EQ(SceneMesh.TexCoords[0].u, c.u) << int(c.projection) << " " << c.vertex.x << " " << c.vertex.y;
        EXPECT_EQ(SceneMesh.TexCoords[0].v, c.v) << int(c.projection) << " " << c.vertex.x << " " << c.vertex.y;
    }
}

TEST(Textures, ScrollMovesRowsThenColumnsAndKeepsWhatItUncovers) {
    struct Case {
        int16_t dx, dy;
    };
    const Case cases[] = {{0, 3},   {-2, 0},   {5, -7},   {511, 0},    {0, -511},
                          {512, 0}, {0, -512}, {600, 20}, {-32768, 32767}, {0, 0}};
    for (const Case& c : cases) {
        FillNumbered();
        ScrollTexture(c.dx, c.dy);
        int wrong = 0;
        for (int r = 0; r < MapSize; ++r) {
            for (int col = 0; col < MapSize; ++col) {
                const uint32_t want = static_cast<uint32_t>(Source(r, c.dy) * MapSize + Source(col, c.dx));
                wrong += Texel(r, col) != want;
            }
        }
        EXPECT_EQ(wrong, 0) << c.dx << " " << c.dy;
    }
    // The two moves a user makes most: 3 pixels up, 2 to the right.
    FillNumbered();
    ScrollTexture(0, 3);
    EXPECT_EQ(Texel(0, 9), 3u * MapSize + 9);
    EXPECT_EQ(Texel(509, 9), 509u * MapSize + 9);
    FillNumbered();
    ScrollTexture(-2, 0);
    EXPECT_EQ(Texel(4, 2), 4u * MapSize + 0);
    EXPECT_EQ(Texel(4, 1), 4u * MapSize + 1);
}
