// The builders that run when the lights, the object or the bump map change.
#include <benchmark/benchmark.h>

#include <cmath>

#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"

using namespace quorvane;

namespace {

// A wavy grid of 161 x 201 vertices and 64,000 faces.
void MakeGridMesh() {
    constexpr int Columns = 160;
    constexpr int Rows = 200;
    // 161 x 201 gives 32361 vertices, so each index fits the 16 bits of a face corner. Both counts
    // are set before AllocateMesh, which takes no sizes as arguments.
    SceneMesh.VertexCount = (Columns + 1) * (Rows + 1);
    SceneMesh.FaceCount = 2 * Columns * Rows;
    AllocateMesh();
    for (int r = 0; r <= Rows; ++r) {
        for (int c = 0; c <= Columns; ++c) {
            // Vertices are stored row by row, so the one at row r, column c has index r * 161 + c;
            // the face loop below relies on this order.
            SceneMesh.Vertices[r * (Columns + 1) + c] = {static_cast<float>(c) * 3.0f, static_cast<float>(r) * 2.0f,
                                                         10.0f * std::sin(0.1f * c) * std::cos(0.07f * r)};
        }
    }
    int f = 0;
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c) {
            const auto i = static_cast<uint16_t>(r * (Columns + 1) + c);
            // The vertex one row down is 161 further on. The first cell has i = 0 and below = 161,
            // giving faces 0, 1, 161 and 1, 162, 161, which share the diagonal 1-161 and wind the
            // same way.
            const auto below = static_cast<uint16_t>(i + Columns + 1);
            SceneMesh.Faces[f++] = {{i, static_cast<uint16_t>(i + 1), below}};
            SceneMesh.Faces[f++] = {{static_cast<uint16_t>(i + 1), static_cast<uint16_t>(below + 1), below}};
        }
    }
}

void LightAndEnvTables(benchmark::State& state) {
    // The lights are reset and normalised once, outside the timing, so that every pass builds from
    // the same lights.
    ResetLights();
    NormalizeLights();
    for (auto _ : state) {
        BuildLightTable();
        BuildEnvTable();
        benchmark::DoNotOptimize(Maps.LightTable[0] + Maps.EnvTable[0]);
    }
}
BENCHMARK(LightAndEnvTables)->Unit(benchmark::kMillisecond);

void LightTableOnly(benchmark::State& state) {
    ResetLights();
    NormalizeLights();
    for (auto _ : state) {
        BuildLightTable();
        benchmark::DoNotOptimize(Maps.LightTable[0]);
    }
}
BENCHMARK(LightTableOnly)->Unit(benchmark::kMillisecond);

void EnvTableOnly(benchmark::State& state) {
    ResetLights();
    NormalizeLights();
    for (auto _ : state) {
        BuildEnvTable();
        benchmark::DoNotOptimize(Maps.EnvTable[0]);
    }
}
BENCHMARK(EnvTableOnly)->Unit(benchmark::kMillisecond);

// The argument is the "tex. mapp." state: 0 "p.xy", 3 "sph.".
void PrepareMesh64k(benchmark::State& state) {
    ResetPanelButtons();
    // Set after the reset, which would otherwise be free to overwrite the choice.
    Buttons.PanelButtons[ButtonTexMapping].State = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // PrepareMesh works on the scene's mesh in place, so the grid is made afresh for each
        // pass, with the clock stopped.
        MakeGridMesh();
        state.ResumeTiming();
        PrepareMesh(ButtonState(ButtonTexMapping));
        benchmark::DoNotOptimize(SceneMesh.VertexNormals[0].x);
    }
}
BENCHMARK(PrepareMesh64k)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BumpMapRandom(benchmark::State& state) {
    ResetPanelButtons();
    for (auto _ : state) {
        BuildBumpMap(ButtonState(ButtonBumps));
        benchmark::DoNotOptimize(Maps.BumpMap[0]);
    }
}
BENCHMARK(BumpMapRandom)->Unit(benchmark::kMillisecond);

}  // namespace
