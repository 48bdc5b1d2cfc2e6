// Subdivision, displacement and the per-frame edit overlay at the sizes the
// program allows: 16000 faces to split, 64000 vertices to displace, 64000
// faces to mark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "modelling/MeshEditing.h"
#include "base/BandWorkers.h"
#include "platform/Platform.h"
#include "modelling/Subdivision.h"
#include "panel/ButtonTable.h"
#include "render/RenderFrame.h"

namespace quorvane {
namespace {

// A grid of columns x rows cells, two faces each (or no faces), spread over
// the render area as the last frame would have left it.
void MakeGrid(int columns, int rows, bool withFaces = true) {
    const int across = columns + 1;
    SceneMesh.VertexCount = static_cast<uint16_t>(across * (rows + 1));
    SceneMesh.FaceCount = static_cast<uint16_t>(withFaces ? 2 * columns * rows : 0);
    AllocateMesh();
    const float stepX = (Layout.RenderWidth - 20.0f) / columns;
    const float stepY = (Layout.RenderHeight - 20.0f) / rows;
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= across - 1; ++c) {
            const int i = r * across + c;
            SceneMesh.ScreenVertices[i] = {10 + c * stepX, 10 + r * stepY, 0.01f * (c + r)};
            SceneMesh.Vertices[i] = {c / float(columns) - 0.5f, r / float(rows) - 0.5f, 0};
            SceneMesh.VertexNormals[i] = {0, 0.6f, 0.8f};
            SceneMesh.TexCoords[i] = {static_cast<int16_t>(c % 512), static_cast<int16_t>(r % 512)};
        }
    }
    Face* face = SceneMesh.Faces;
    for (int r = 0; withFaces && r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const auto a = static_cast<uint16_t>(r * across + c);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto d = static_cast<uint16_t>(a + across);
            *face++ = {{a, b, d}};
            *face++ = {{b, static_cast<uint16_t>(d + 1), d}};
        }
    }
}

void StartScreen() {
    CreateRenderBuffers(1920, 1080);
    ResetPanelButtons();
    RenderState.ViewMatrix = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    MeshEdit.SubdivisionArea = {{7, 7}, {Layout.RenderWidth - 7.0f, Layout.RenderHeight - 7.0f}};
}

// 16000 faces, all inside the area: 64000 faces and 8181 + 24100 vertices.
void BM_SubdivideMesh16000Faces(benchmark::State& state) {
    StartScreen();
    for (auto _ : state) {
        state.PauseTiming();
        MakeGrid(80, 100);
        state.ResumeTiming();
        SubdivideMesh();
        benchmark::DoNotOptimize(SceneMesh.Faces);
    }
    state.counters["faces"] = SceneMesh.FaceCount;
    FreeMesh();
}
BENCHMARK(BM_SubdivideMesh16000Faces)->Unit(benchmark::kMillisecond);

void BM_DisplaceMesh64000Vertices(benchmark::State& state) {
    StartScreen();
    MakeGrid(319, 199, false);  // 320 x 200 vertices
    std::fill(std::begin(Maps.TextureImage), std::end(Maps.TextureImage), 0x00808080u);
    TextureImageWritten();
    Displacement.TexKeyColour = 0;
    for (auto _ : state) {
        DisplaceMesh();
        benchmark::DoNotOptimize(SceneMesh.Vertices);
    }
    state.counters["vertices"] = SceneMesh.VertexCount;
    FreeMesh();
}
BENCHMARK(BM_DisplaceMesh64000Vertices)->Unit(benchmark::kMillisecond);

// What the frame loop does while editing: clear the pick buffer, then draw
// the markers (argument: 1 "vert", 2 "face", 3 "edge"). 1520 x 980 area.
void BM_EditOverlay64000Faces(benchmark::State& state) {
    StartScreen();
    MakeGrid(200, 160);
    Buttons.PanelButtons[ButtonEditMesh].State = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) {
        ClearPickBuffer();
        DrawEditOverlay(ButtonState(ButtonEditMesh));
        benchmark::DoNotOptimize(Layout.PickBuffer);
    }
    state.counters["faces"] = SceneMesh.FaceCount;
    FreeMesh();
}
BENCHMARK(BM_EditOverlay64000Faces)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The same as the frame loop runs it: the pick buffer cleared and the
// markers drawn in two bands by the band workers, in one job.
void BM_EditOverlayBands64000Faces(benchmark::State& state) {
    StartScreen();
    MakeGrid(200, 160);
    Buttons.PanelButtons[ButtonEditMesh].State = static_cast<uint8_t>(state.range(0));
    for (auto _ : state) {
        RunBandWorkers(DrawEditOverlayBand, &Buttons.PanelButtons[ButtonEditMesh].State);
        benchmark::DoNotOptimize(Layout.PickBuffer);
    }
    state.counters["faces"] = SceneMesh.FaceCount;
    FreeMesh();
}
BENCHMARK(BM_EditOverlayBands64000Faces)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearPickBuffer(benchmark::State& state) {
    StartScreen();
    for (auto _ : state) {
        ClearPickBuffer();
        benchmark::DoNotOptimize(Layout.PickBuffer);
    }
}
BENCHMARK(BM_ClearPickBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
