// Spans and fillers of draw modes 0, 4, 7 and 8, in pixels per second (the
// spot-light colour in corners per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "maps/Lighting.h"
#include "mesh/Buffers.h"
#include "render/FillBump.h"
#include "render/FillBumpTextured.h"
#include "render/FillDoubleTexture.h"
#include "render/FillRows.h"
#include "render/RenderFrame.h"
#include "render/ShadowPass.h"

using namespace quorvane;

namespace {

// The render area of a 1920 x 1080 screen (1520 x 980) and busy maps.
void PrepareModesArea() {
    // Buffers and maps are made on the first call only, whereas the frame and depth buffers are
    // cleared on every call, so no run inherits depths from the one before.
    static bool ready = false;
    if (!ready) {
        CreateRenderBuffers(1920, 1080);
        for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
            // The unsigned products wrap, which is well defined and scatters the values over the
            // map. For the bump map the cast keeps the low eight bits after the shift: i = 1 gives
            // 40503 >> 9 = 79, and i = 2 gives 158.
            Maps.TextureImage[i] = Maps.EnvTable[i] = i * 2654435761u;
            Maps.BumpMap[i] = uint8_t((i * 40503u) >> 9);
        }
        AllMapsWritten();
        // The order matters: the second builder reads the slopes that the first one writes, and
        // both need the finished maps.
        BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
        BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, 0, MapElements);
        ready = true;
    }
    FillWords(Layout.FrameBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, 0);
    FillWords(Layout.DepthBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, DepthClearInteger);
}

// Every pass nearer than the last, so every pixel passes the depth test.
struct ComingNearer {
    int32_t z = 30000;
    int16_t Next() {
        // Depths run 29999, 29998 and so on down to -30000, all within 16 bits. The next step
        // starts again at 30000 and must refill the depth buffer, since that value lies behind
        // everything already drawn and every pixel would fail the test.
        if (--z < -30000) {
            z = 30000;
            FillWords(Layout.DepthBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, DepthClearInteger);
        }
        return int16_t(z);
    }
};

// Rows of state.range(0) pixels, the table coordinates sweeping the maps.
template <typename Row>
void RunRows(benchmark::State& state, Row&& row) {
    PrepareModesArea();
    const int32_t width = int32_t(state.range(0));
    ComingNearer depth;
    int32_t y = 0;
    for (auto _ : state) {
        // The depth is handed over with eight fraction bits, so 29999 becomes 7679744. A row
        // function that needs whole depths divides by 256 and gets exactly 29999 back.
        row(y, width, depth.Next() * 256);
        y = (y + 1) % Layout.RenderHeight;
    }
    state.SetItemsProcessed(state.iterations() * width);
}

void BM_BumpRow(benchmark::State& state) {
    RunRows(state, [](int32_t y, int32_t width, int32_t z) {
        // One row, through the frame's fill: a flat top a row high.
        const auto at = [&](int32_t x, int32_t row, int32_t ut, int32_t vt, int32_t ue, int32_t ve) {
            return BumpCorner{int16_t(x), int16_t(row), int16_t(z / 256), int16_t(ut), int16_t(vt), int16_t(ue),
                              int16_t(ve)};
        };
        // The corners (0, y), (width, y) and (0, y + 1) make a triangle one row high, so the
        // triangle's set-up is timed along with the pixels of the row.
        FillTriangleBumpSloped(at(0, y, 0, y, 40, 60), at(width, y, 500, y + 35, 450, 400), at(0, y + 1, 0, y, 40, 60),
                               BumpTables.BumpSlopes, Maps.EnvTable, {0, Layout.RenderHeight});
    });
}
BENCHMARK(BM_BumpRow)->Arg(64)->Arg(512);

void BM_DoubleTextureSpan(benchmark::State& state) {
    RunRows(state, [](int32_t y, int32_t width, int32_t z) {
        // The span takes its ends in 1/256 steps, hence the factors of 256; z arrives scaled that
        // way already and is passed on unchanged. The 9000 added at the right end is about 35
        // texels, close to the y + 35 of the bump rows.
        const DoubleTextureEnd a = {0, {z, 0, y * 256, 40 * 256, 60 * 256}};
        const DoubleTextureEnd b = {width, {z, 500 * 256, y * 256 + 9000, 450 * 256, 400 * 256}};
        DoubleTextureSpan(y, a, b, Maps.EnvTable, Maps.TextureImage, {0, Layout.RenderHeight});
    });
}
BENCHMARK(BM_DoubleTextureSpan)->Arg(64)->Arg(512);

void BM_BumpTexturedRow(benchmark::State& state) {
    RunRows(state, [](int32_t y, int32_t width, int32_t z) {
        // One row, through the frame's fill: a flat top a row high.
        const auto at = [&](int32_t x, int32_t row, int32_t ut, int32_t vt, int32_t ue, int32_t ve) {
            // The last pair repeats ut and vt, so the texture is sampled at the same coordinates
            // as the bump map.
            return BumpTexturedCorner{int16_t(x),  int16_t(row), int16_t(z / 256), int16_t(ut), int16_t(vt),
                                      int16_t(ue), int16_t(ve),  int16_t(ut),      int16_t(vt)};
        };
        FillTriangleBumpTexturedJoined(at(0, y, 0, y, 40, 60), at(width, y, 500, y + 35, 450, 400),
                                       at(0, y + 1, 0, y, 40, 60), BumpTables.BumpSlopeTexels, Maps.EnvTable, {0, Layout.RenderHeight});
    });
}
BENCHMARK(BM_BumpTexturedRow)->Arg(64)->Arg(512);

void BM_ShadowSpan(benchmark::State& state) {
    PrepareModesArea();
    const int32_t width = int32_t(state.range(0));
    int32_t y = 1;
    for (auto _ : state) {
        // With 980 rows, y goes 1, 3, ... 979 and then back to 1, so one clearing of the mask
        // serves 490 spans. That clearing is inside the timed loop and is spread over them.
        if (y == 1) {
            std::memset(Layout.ShadowMask, 0, size_t(Layout.RenderWidth) * Layout.RenderHeight);  // every row is found clear
        }
        ShadowSpan(0, width, y, ShadowColour);
        y = y + 2 < Layout.RenderHeight ? y + 2 : 1;
    }
    state.SetItemsProcessed(state.iterations() * width);
}
BENCHMARK(BM_ShadowSpan)->Arg(64)->Arg(512);

// Right triangles of legs n (n x n / 2 pixels), corners over the whole map.
template <typename Fill>
void RunTriangles(benchmark::State& state, Fill&& fill) {
    PrepareModesArea();
    const int16_t n = int16_t(state.range(0));
    ComingNearer depth;
    for (auto _ : state) {
        // One depth serves all three corners, so the triangle is flat in z and lies wholly in
        // front of the previous one.
        fill(n, depth.Next());
    }
    // The product is taken before halving, starting from the 64-bit iteration count: legs of 32
    // count as 512 pixels a pass, legs of 256 as 32768.
    state.SetItemsProcessed(state.iterations() * n * n / 2);
}

// Modes 4 and 8 as a frame draws them without AVX2 (with AVX2 the band
// benches time the sampled fills and their shading).
void BM_FillTriangleBumpSloped(benchmark::State& state) {
    BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
    RunTriangles(state, [](int16_t n, int16_t z) {
        // 10 + n is computed as int, so it needs the cast back to 16 bits: a braced list refuses
        // the narrowing. The first table coordinates run from 0 to 511 along each leg.
        FillTriangleBumpSloped({10, 10, z, 0, 0, 20, 20}, {int16_t(10 + n), 10, z, 511, 0, 480, 30},
                               {10, int16_t(10 + n), z, 0, 511, 40, 490}, BumpTables.BumpSlopes, Maps.EnvTable, {0, Layout.RenderHeight});
    });
}
BENCHMARK(BM_FillTriangleBumpSloped)->Arg(32)->Arg(256);

void BM_FillTriangleDoubleTexture(benchmark::State& state) {
    RunTriangles(state, [](int16_t n, int16_t z) {
        // Corners take whole table coordinates, unlike the span ends above, which are scaled by
        // 256.
        FillTriangleDoubleTexture({10, 10, z, 0, 0, 20, 20}, {int16_t(10 + n), 10, z, 511, 0, 480, 30},
                                  {10, int16_t(10 + n), z, 0, 511, 40, 490}, Maps.EnvTable, Maps.TextureImage,
                                  {0, Layout.RenderHeight});
    });
}
BENCHMARK(BM_FillTriangleDoubleTexture)->Arg(32)->Arg(256);

void BM_FillTriangleBumpTexturedJoined(benchmark::State& state) {
    BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
    BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, 0, MapElements);
    RunTriangles(state, [](int16_t n, int16_t z) {
        // The final pair of each corner equals its first pair, as in the row benchmark, so bumps
        // and texture coincide.
        FillTriangleBumpTexturedJoined({10, 10, z, 0, 0, 20, 20, 0, 0},
                                       {int16_t(10 + n), 10, z, 511, 0, 480, 30, 511, 0},
                                       {10, int16_t(10 + n), z, 0, 511, 40, 490, 0, 511}, BumpTables.BumpSlopeTexels, Maps.EnvTable,
                                       {0, Layout.RenderHeight});
    });
}
BENCHMARK(BM_FillTriangleBumpTexturedJoined)->Arg(32)->Arg(256);

void BM_FillShadowTriangle(benchmark::State& state) {
    PrepareModesArea();
    const int16_t n = int16_t(state.range(0));
    for (auto _ : state) {
        // Only the rows it covers are cleared, so that each pass darkens them all.
        std::memset(Layout.ShadowMask + size_t(10) * Layout.RenderWidth, 0, size_t(n) * Layout.RenderWidth);
        // The triangle starts at row 10 and is n rows high, which is why the clearing above skips
        // ten rows and covers n. Changing the corners means changing that range too.
        FillShadowTriangle({10, 10}, {int16_t(10 + n), 10}, {10, int16_t(10 + n)}, ShadowColour);
    }
    state.SetItemsProcessed(state.iterations() * n * n / 2);
}
BENCHMARK(BM_FillShadowTriangle)->Arg(32)->Arg(256);

void BM_SpotLightColour(benchmark::State& state) {
    LightState.Lights[0].MidColour = {{51, 71, 11, 0}};
    LightState.Lights[0].LowColour = {{15, 99, 17, 0}};
    LightState.Lights[0].HighColour = {{255, 255, 5, 0}};
    Vec3 position = {100, 200, 30};
    // The squares add up to 0.99996, so this is a unit normal to within rounding.
    const Vec3 normal = {0.3f, -0.4f, -0.866f};
    uint8_t out[3];
    for (auto _ : state) {
        SpotLightColour(position, normal, out);
        benchmark::DoNotOptimize(out);
        // Moving the corner half a unit each pass keeps the input changing, so the result cannot
        // be computed once and reused.
        position.x += 0.5f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpotLightColour);

}  // namespace
