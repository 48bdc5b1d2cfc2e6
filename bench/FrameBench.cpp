// Whole frames of the UV spheres of the frame benchmark (4,000 and 64,000
// faces) at 1920 x 1080, and the pieces of a frame: its fixed costs (clear,
// transform, presentation into the client image), the corner preparation,
// and the faces of one band (faces per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"
#include "panel/PanelDraw.h"
#include "render/DrawBand.h"
#include "render/FillBumpTextured.h"
#include "render/RenderFrame.h"
#include "render/ShadowPass.h"
#include "app/FrameLoop.h"
#include "platform/Platform.h"
#include "support/UvSphere.h"

using namespace quorvane;

namespace {

// The program's state at start-up with a sphere of 4,000 (range 0) or
// 64,000 (range 1) faces, draw mode `mode`, turned to a fixed angle.
void PrepareSphere(int mesh, int mode) {
    static bool ready = false;
    static int made = -1;
    if (!ready) {
        PlatformOptions options;
        options.Headless = true;
        PlatformStart(options);
        CreateRenderBuffers(1920, 1080);
        PlatformCreateWindow(1920, 1080 + 30);
        ResetPanelButtons();
        NormalizeLightDirection();
        NormalizeLights();
        BuildEnvTable();
        BuildLightTable();
        BuildBumpMap(ButtonState(ButtonBumps));
        MakeStripeTexture();
        View.Zoom = float(Layout.RenderHeight / 2);
        ready = true;
    }
    if (made != mesh) {
        mesh == 0 ? MakeSphere(40, 50) : MakeSphere(160, 200);
        made = mesh;
    }
    Buttons.PanelButtons[ButtonDrawMode].State = uint8_t(mode);
    View.AngleY = 37;
    View.AngleX = 11;
}

const char* MeshName(int mesh) { return mesh == 0 ? "4k" : "64k"; }

// One RenderFrame (no presentation) of draw mode range(0) on sphere range(1).
void SphereRenderFrameBench(benchmark::State& state) {
    PrepareSphere(int(state.range(1)), int(state.range(0)));
    for (auto _ : state) {
        DrawFrame();
        benchmark::ClobberMemory();
    }
    state.SetLabel(MeshName(int(state.range(1))));
    state.SetItemsProcessed(state.iterations() * SceneMesh.FaceCount);
}

// The faces of band 0 alone, on this thread, corners prepared before: the
// per-face set-up and the filling, in faces per second of the whole object.
void SphereBandBench(benchmark::State& state) {
    PrepareSphere(int(state.range(1)), int(state.range(0)));
    DrawFrame();
    const FrameRecord frame = FrameFor(DrawMode());
    const RenderBand band = FrameBand(frame, 0);
    for (auto _ : state) {
        state.PauseTiming();
        FillWords(Layout.DepthBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, DepthClearInteger);
        state.ResumeTiming();
        DrawPreparedBand(frame, band);
        benchmark::ClobberMemory();
    }
    state.SetLabel(MeshName(int(state.range(1))));
    state.SetItemsProcessed(state.iterations() * SceneMesh.FaceCount);
}

// Faces wholly outside the band: what the dispatch costs before any filler
// runs (the rows of the band are those of an area below the object).
void SphereBandRejectBench(benchmark::State& state) {
    PrepareSphere(int(state.range(1)), int(state.range(0)));
    DrawFrame();
    const FrameRecord frame = FrameFor(DrawMode());
    const RenderBand band{Layout.RenderHeight, Layout.RenderHeight + 100};
    for (auto _ : state) {
        DrawPreparedBand(frame, band);
        benchmark::ClobberMemory();
    }
    state.SetLabel(MeshName(int(state.range(1))));
    state.SetItemsProcessed(state.iterations() * SceneMesh.FaceCount);
}

// The per-frame slope tables of one band worker (half the map): the
// slopes alone (draw mode 4) or the slopes and then the slopes beside the
// texels (draw mode 8).
void BumpTablesBench(benchmark::State& state) {
    constexpr uint32_t Half = MapElements / 2;
    for (auto _ : state) {
        BuildBumpSlopes(Maps.BumpMap, 0, Half);
        if (state.range(0) == 8) {
            BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, 0, Half);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Half);
}

// The corners of every vertex for draw mode range(0), on this thread.
void SpherePrepareCornersBench(benchmark::State& state) {
    PrepareSphere(int(state.range(1)), int(state.range(0)));
    DrawFrame();
    const FrameRecord frame = FrameFor(DrawMode());
    for (auto _ : state) {
        PrepareCorners(frame, 0, SceneMesh.VertexCount);
        benchmark::ClobberMemory();
    }
    state.SetLabel(MeshName(int(state.range(1))));
    state.SetItemsProcessed(state.iterations() * SceneMesh.VertexCount);
}

// The pieces of the shadow pass of mode 0 for the upper half of the rows, on
// this thread: range(0) 0 the backdrop (on depths it has painted already, so
// no pixel passes), 1 the shadows (mask cleared first), 2 the rows cleared
// and the backdrop painted as a frame does it, 3 the same by clearing with
// FillWords and painting with ShadowBackdrop.
void SphereShadowBench(benchmark::State& state) {
    PrepareSphere(int(state.range(1)), 0);
    DrawFrame();
    const RenderBand rows{0, Layout.RenderHeight / 2};
    const uint32_t count = uint32_t(rows.bandBottom) * Layout.RenderWidth;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            ShadowBackdrop(rows);
        } else if (state.range(0) == 2) {
            ClearRowsAndPaintBackdrop(rows, true, DepthClearInteger);
        } else if (state.range(0) == 3) {
            FillWords(Layout.FrameBuffer, count, 0);
            FillWords(Layout.DepthBuffer, count, DepthClearInteger);
            ShadowBackdrop(rows);
        } else {
            ClearShadowMask(rows);
            DrawShadows(rows);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(MeshName(int(state.range(1))));
}

// What a frame costs apart from its faces, as the frame loop runs it:
// RenderFrame in mode 2 and the presentation of the render area, range(0) 1
// with motion blur. range(1) 0: an object without vertices or faces, so
// exactly the clear or blur and the presentation (the transform of the
// 64,000-face sphere is FrameTransformBench); range(1) 1: the vertices of the
// 64,000-face sphere without its faces, so the transform and the per-vertex
// corners as well.
void FrameFixedCostsBench(benchmark::State& state) {
    PrepareSphere(1, 2);
    Buttons.PanelButtons[ButtonMotionBlur].State = state.range(0) == 1 ? 0 : 1;
    const uint16_t faces = SceneMesh.FaceCount;
    const uint16_t vertices = SceneMesh.VertexCount;
    SceneMesh.FaceCount = 0;
    if (state.range(1) == 0) {
        SceneMesh.VertexCount = 0;
    }
    for (auto _ : state) {
        DrawFrame();
        PlatformPresent(Layout.FrameBuffer, Layout.RenderWidth, Layout.RenderHeight, 0, 30);
        benchmark::ClobberMemory();
    }
    SceneMesh.FaceCount = faces;
    SceneMesh.VertexCount = vertices;
    Buttons.PanelButtons[ButtonMotionBlur].State = 1;
}

// The pieces of those costs, each on this thread: clearing FrameBuffer and
// DepthBuffer, motion blur, the two transforms of the 64,000-face sphere,
// and the presentation of the render area into the client image.
void FrameClearBench(benchmark::State& state) {
    PrepareSphere(1, 2);
    const uint32_t pixels = uint32_t(Layout.RenderWidth) * Layout.RenderHeight;
    for (auto _ : state) {
        FillWords(Layout.FrameBuffer, pixels, 0);
        FillWords(Layout.DepthBuffer, pixels, DepthClearInteger);
        benchmark::ClobberMemory();
    }
}

void FrameMotionBlurBench(benchmark::State& state) {
    PrepareSphere(1, 2);
    for (auto _ : state) {
        MotionBlur();
        benchmark::ClobberMemory();
    }
}

void FrameTransformBench(benchmark::State& state) {
    PrepareSphere(1, 2);
    for (auto _ : state) {
        TransformVectors(SceneMesh.VertexNormals, SceneMesh.ViewNormals, SceneMesh.VertexCount, RenderState.ViewMatrix);
        TransformVectors(SceneMesh.Vertices, SceneMesh.ScreenVertices, SceneMesh.VertexCount, RenderState.ViewMatrix);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SceneMesh.VertexCount);
}

void FramePresentBench(benchmark::State& state) {
    PrepareSphere(1, 2);
    for (auto _ : state) {
        PlatformPresent(Layout.FrameBuffer, Layout.RenderWidth, Layout.RenderHeight, 0, 30);
        benchmark::ClobberMemory();
    }
}

// The start-up work after the object is read: lights, the lighting and
// environment tables, the bump map, the texture pattern and the panel.
void StartUpTablesBench(benchmark::State& state) {
    PrepareSphere(0, 2);
    for (auto _ : state) {
        StartUpAfterObject();
        benchmark::ClobberMemory();
    }
}

void EveryMode(benchmark::internal::Benchmark* b) {
    for (int mesh = 0; mesh < 2; ++mesh) {
        for (int mode = 0; mode <= 14; ++mode) {
            b->Args({mode, mesh});
        }
    }
}

void BandedModes(benchmark::internal::Benchmark* b) {
    for (int mesh = 0; mesh < 2; ++mesh) {
        for (int mode = 0; mode <= 8; ++mode) {
            b->Args({mode, mesh});
        }
    }
}

}  // namespace

BENCHMARK(SphereRenderFrameBench)->Apply(EveryMode)->UseRealTime();
BENCHMARK(SphereBandBench)->Apply(BandedModes);
BENCHMARK(SphereBandRejectBench)->Args({2, 1})->Args({5, 1});
BENCHMARK(SphereShadowBench)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({3, 0});
BENCHMARK(SpherePrepareCornersBench)->Args({0, 1})->Args({2, 1})->Args({3, 1})->Args({5, 1});
BENCHMARK(BumpTablesBench)->Arg(4)->Arg(8);
BENCHMARK(StartUpTablesBench)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameFixedCostsBench)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->UseRealTime();
BENCHMARK(FrameClearBench);
BENCHMARK(FrameMotionBlurBench);
BENCHMARK(FrameTransformBench);
BENCHMARK(FramePresentBench);
