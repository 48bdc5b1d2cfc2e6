// Spans, fillers and face dispatch of the renderer, in pixels or faces per second.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"
#include "base/BandWorkers.h"
#include "render/DepthLines.h"
#include "render/DrawBand.h"
#include "render/FillFlat.h"
#include "render/FillGouraud.h"
#include "render/FillGouraudTextured.h"
#include "render/FillTextured.h"
#include "render/FillRows.h"
#include "render/RenderFrame.h"
#include "platform/Platform.h"

using namespace quorvane;

namespace {

// The render area of a 1920 x 1080 screen: 1520 x 980.
void PrepareArea() {
    // The buffers and the three map tables are made once and shared by the benchmarks that call
    // this. Later calls only clear the pixels and depths that the last run left behind.
    static bool ready = false;
    if (!ready) {
        CreateRenderBuffers(1920, 1080);
        ResetPanelButtons();
        for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
            // The product wraps at 32 bits. The multiplier is odd, so no two entries of a table
            // are equal, while all three tables hold the same values.
            Maps.TextureImage[i] = Maps.LightTable[i] = Maps.EnvTable[i] = i * 2654435761u;
        }
        AllMapsWritten();
        ready = true;
    }
    FillWords(Layout.FrameBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, 0);
    // This is the integer clear value. A benchmark that draws with float depths has to fill the
    // buffer again after calling PrepareArea.
    FillWords(Layout.DepthBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, DepthClearInteger);
}

// Each pass draws nearer than the last, so every pixel passes the depth test
// (the costly case); the depth buffer is reset before the depths run out.
struct NearingDepth {
    // Next counts down before it returns, so the first pass gets 29999, not 30000.
    int32_t z = 30000;
    int16_t Next() {
        // After -30000 the count would be -30001, so it starts again at 30000 and the depths are
        // cleared with it. Without the clear, the far depths of the new round would fail against
        // the near ones already stored. The clear falls inside the timed loop, about once in
        // 60,000 passes.
        if (--z < -30000) {
            z = 30000;
            FillWords(Layout.DepthBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, DepthClearInteger);
        }
        return int16_t(z);
    }
};

// Times one span routine, called as span(y, width, z), on a new row and at a nearer depth each
// pass. The callers keep the slope along the row the same, so a later pass is nearer at every
// pixel and not just at the left end.
template <typename Span>
void RunSpan(benchmark::State& state, Span&& span) {
    PrepareArea();
    const int32_t width = int32_t(state.range(0));
    NearingDepth depth;
    int32_t y = 0;
    for (auto _ : state) {
        // Spans take the depth times 256: 29999 becomes 7,679,744, far inside 32 bits. The 17 per
        // pixel that the callers add is in the same scaled unit.
        const int32_t z = depth.Next() * 256;
        span(y, width, z);
        // A row comes round again only after RenderHeight passes (980 here), so the timing is not
        // that of one row staying in the cache.
        y = (y + 1) % Layout.RenderHeight;
        // Makes the compiler treat the written pixels as observed, so that it cannot drop the
        // stores.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width);
}

void FlatSpanBench(benchmark::State& state) {
    RunSpan(state, [](int32_t y, int32_t width, int32_t z) {
        FlatSpan(y, 3, z, 3 + width, z + width * 17, 0x00FF8040, {0, Layout.RenderHeight});
    });
}

// Calls the scalar run directly with pointers to column 3 of row y. It has the depth step of 17
// that FlatSpanBench spreads over its ends, so the two rates can be compared.
void FlatRunScalarBench(benchmark::State& state) {
    RunSpan(state, [](int32_t y, int32_t width, int32_t z) {
        FlatRunScalar(Layout.FrameBuffer + y * Layout.RenderWidth + 3, reinterpret_cast<int32_t*>(Layout.DepthBuffer) + y * Layout.RenderWidth + 3,
                      width, z, 17, 0xFFFF8040);
    });
}

void FlatSpanFloatBench(benchmark::State& state) {
    PrepareArea();
    const int32_t width = int32_t(state.range(0));
    // Replaces the integer clear from PrepareArea: the same 32-bit words are read as floats here,
    // so they must hold the bits of the float clear value.
    FillWords(Layout.DepthBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, std::bit_cast<uint32_t>(DepthClearFloat));
    float z = 5000;
    int32_t y = 0;
    for (auto _ : state) {
        z -= 0.01f;
        FlatSpanFloat(y, 3, z, 3 + width, z + 1, 0x00FF8040, {0, Layout.RenderHeight});
        y = (y + 1) % Layout.RenderHeight;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width);
}

// The first and third colour values rise along the span and the second falls, so steps of both
// signs are run.
void GouraudSpanBench(benchmark::State& state) {
    RunSpan(state, [](int32_t y, int32_t width, int32_t z) {
        GouraudSpan(y, GouraudEnd{3, {z, 10, 200, 30}}, GouraudEnd{3 + width, {z + width * 17, 250, 20, 130}},
                    {0, Layout.RenderHeight});
    });
}

// Texel coordinates are passed times 256, like the depth. The first one runs from 10 to 400 at any
// width: about 24 texels a pixel at width 16, but only 0.38 at width 1024, so short spans read the
// texture far more sparsely.
void TexturedSpanBench(benchmark::State& state) {
    RunSpan(state, [](int32_t y, int32_t width, int32_t z) {
        TexturedSpan(y, TexturedEnd{3, {z, 10 * 256, 20 * 256}},
                     TexturedEnd{3 + width, {z + width * 17, 400 * 256, 300 * 256}}, Maps.TextureImage, {0, Layout.RenderHeight});
    });
}

// The colours are those of GouraudSpanBench, but this span takes them times 256, where GouraudSpan
// takes them plain.
void GouraudTexturedSpanBench(benchmark::State& state) {
    RunSpan(state, [](int32_t y, int32_t width, int32_t z) {
        GouraudTexturedSpan(y, GouraudTexturedEnd{3, {z, 10 * 256, 200 * 256, 30 * 256, 10 * 256, 20 * 256}},
                            GouraudTexturedEnd{3 + width, {z + width * 17, 250 * 256, 20 * 256, 130 * 256, 400 * 256,
                                                           300 * 256}},
                            Maps.TextureImage, {0, Layout.RenderHeight});
    });
}

// A triangle of about size x size / 2 pixels.
template <typename Fill>
void RunTriangle(benchmark::State& state, Fill&& fill) {
    PrepareArea();
    const int16_t size = int16_t(state.range(0));
    NearingDepth depth;
    for (auto _ : state) {
        fill(size, depth.Next());
        benchmark::ClobberMemory();
    }
    // The corners used below enclose (size x size - 8) / 2 pixels: 28 for size 8, counted as 32,
    // and 79,996 for size 400, counted as 80,000.
    state.SetItemsProcessed(state.iterations() * size * size / 2);
}

void FillTriangleFlatBench(benchmark::State& state) {
    RunTriangle(state, [](int16_t s, int16_t z) {
        FillTriangleFlat({10, 10, z}, {int16_t(10 + s), 12, z}, {14, int16_t(10 + s), z}, 0x00FF8040,
                         {0, Layout.RenderHeight});
    });
}

// Has its own loop because NearingDepth counts in 16-bit integers and clears to the integer value.
void FillTriangleFlatFloatBench(benchmark::State& state) {
    PrepareArea();
    FillWords(Layout.DepthBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, std::bit_cast<uint32_t>(DepthClearFloat));
    const int16_t s = int16_t(state.range(0));
    float z = 5000;
    for (auto _ : state) {
        z -= 0.01f;
        FillTriangleFlatFloat({10, 10, z}, {int16_t(10 + s), 12, z}, {14, int16_t(10 + s), z}, 0x00FF8040,
                              {0, Layout.RenderHeight});
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s * s / 2);
}

void FillTriangleGouraudBench(benchmark::State& state) {
    RunTriangle(state, [](int16_t s, int16_t z) {
        FillTriangleGouraud({10, 10, z, 10, 20, 30}, {int16_t(10 + s), 12, z, 250, 100, 0},
                            {14, int16_t(10 + s), z, 0, 200, 255}, {0, Layout.RenderHeight});
    });
}

// Corners take whole texels, not texels times 256 as the spans do. 511 is the last coordinate
// inside the 512 x 512 texture.
void FillTriangleTexturedBench(benchmark::State& state) {
    RunTriangle(state, [](int16_t s, int16_t z) {
        FillTriangleTextured({10, 10, z, 0, 0}, {int16_t(10 + s), 12, z, 511, 10}, {14, int16_t(10 + s), z, 30, 511},
                             Maps.TextureImage, {0, Layout.RenderHeight});
    });
}

void FillTriangleGouraudTexturedBench(benchmark::State& state) {
    RunTriangle(state, [](int16_t s, int16_t z) {
        FillTriangleGouraudTextured({10, 10, z, 10, 20, 30, 0, 0}, {int16_t(10 + s), 12, z, 250, 100, 0, 511, 10},
                                    {14, int16_t(10 + s), z, 0, 200, 255, 30, 511}, Maps.TextureImage, {0, Layout.RenderHeight});
    });
}

void DrawLineGouraudBench(benchmark::State& state) {
    RunTriangle(state, [](int16_t s, int16_t z) {
        DrawLineGouraud({10, 10, z, 10, 20, 30}, {int16_t(10 + s), int16_t(10 + s / 3), z, 250, 100, 0});
    });
    // Replaces the count set by RunTriangle, which is for an area. The line is longer in x than in
    // y, so it has about one pixel per column: 400 for size 400, not 80,000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A grid of small triangles (about 6 x 6 pixels each) covering the area.
void MakeGridObject() {
    static bool made = false;
    if (made) {
        return;
    }
    made = true;
    const int columns = 200, rows = 150;
    // Both counts must be set before AllocateMesh, which is given no sizes. 201 x 151 = 30,351
    // vertices and 60,000 faces both fit in 16 bits.
    SceneMesh.VertexCount = uint16_t((columns + 1) * (rows + 1));
    SceneMesh.FaceCount = uint16_t(std::min(columns * rows * 2, 65535));
    AllocateMesh();
    int v = 0;
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c, ++v) {
            // The last column lies at x = 1510 and the last row at y = 970, so the grid stays
            // inside the 1520 x 980 area.
            const float x = 10 + c * 7.5f, y = 10 + r * 6.4f;
            SceneMesh.ScreenVertices[v] = Vec3{x, y, 100 + 20 * std::sin(x * 0.01f) * std::cos(y * 0.013f)};
            // Each part is at most 0.7 in size, so the squares add up to 0.98 at most. The root
            // below is therefore real and the normal has length 1.
            const float nx = std::sin(c * 0.05f) * 0.7f, ny = std::cos(r * 0.04f) * 0.7f;
            SceneMesh.ViewNormals[v] = Vec3{nx, ny, std::sqrt(1 - nx * nx - ny * ny)};
            SceneMesh.TexCoords[v] = TexCoord{int16_t(c * 2 % 512), int16_t(r * 3 % 512)};
        }
    }
    uint32_t f = 0;
    // Faces are written in pairs, so there must be room for two: f + 1 has to be a valid index as
    // well.
    for (int r = 0; r < rows && f + 1 < SceneMesh.FaceCount; ++r) {
        for (int c = 0; c < columns && f + 1 < SceneMesh.FaceCount; ++c) {
            const uint16_t a = uint16_t(r * (columns + 1) + c), b = uint16_t(a + 1), d = uint16_t(a + columns + 1),
                           e = uint16_t(d + 1);
            // Both triangles share the diagonal from a to e and have the same winding.
            SceneMesh.Faces[f++] = Face{{a, b, e}};
            SceneMesh.Faces[f++] = Face{{a, e, d}};
        }
    }
    // Keeps only the faces written. For this grid that is still 60,000, but a count held at the
    // odd 65535 would end as 65534.
    SceneMesh.FaceCount = uint16_t(f);
}

// One thread, all rows: the faces of a frame in draw mode state.range(0).
void DrawBandBench(benchmark::State& state) {
    PrepareArea();
    MakeGridObject();
    Buttons.PanelButtons[ButtonDrawMode].State = uint8_t(state.range(0));
    const bool floatDepth = state.range(0) == 10;
    for (auto _ : state) {
        // Every pass draws the same depths, and an equal depth fails the test, so without this
        // clear the second pass would draw nothing. Its cost is part of the measured time.
        FillWords(Layout.DepthBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight,
                  floatDepth ? std::bit_cast<uint32_t>(DepthClearFloat) : DepthClearInteger);
        DrawBandRows(FrameFor(DrawMode()), {0, Layout.RenderHeight});
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SceneMesh.FaceCount);
}

// The same through the band workers, as a frame of modes 0..8 does.
void DrawBandWorkersBench(benchmark::State& state) {
    PrepareArea();
    MakeGridObject();
    // The workers fill the corner table; a frame makes it for the object first.
    FitCornerTable(SceneMesh.VertexCount);
    Buttons.PanelButtons[ButtonDrawMode].State = uint8_t(state.range(0));
    // Made once, outside the loop. The workers get only a pointer to it, so it must outlive every
    // run.
    const FrameRecord frame = FrameFor(DrawMode(), BandWorkerCount());
    const BandJob prepare = [](const void* record, int worker) {
        PrepareBandCorners(*static_cast<const FrameRecord*>(record), worker, BandWorkerCount());
    };
    for (auto _ : state) {
        FillWords(Layout.DepthBuffer, uint32_t(Layout.RenderWidth) * Layout.RenderHeight, DepthClearInteger);
        // The corners must be ready before the bands are drawn from them. RunBandWorkers returns
        // once all workers are done, which keeps that order.
        RunBandWorkers(prepare, &frame);
        DrawPreparedBands(frame);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SceneMesh.FaceCount);
}

// Releasing the band workers and waiting for all, with nothing to draw:
// the cost of the threads alone in every frame of modes 0..8.
void BandWorkersRoundTripBench(benchmark::State& state) {
    for (auto _ : state) {
        RunBandWorkers([](int) {});
    }
}

void MotionBlurBench(benchmark::State& state) {
    PrepareArea();
    for (auto _ : state) {
        // Argument 0 times MotionBlur and 1 times MotionBlurScalar, both starting from a frame of
        // zeros.
        state.range(0) == 0 ? MotionBlur() : MotionBlurScalar();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Layout.RenderWidth * Layout.RenderHeight);
}

}  // namespace

// The spans start at column 3, so the widest ends at 1027, within the 1520 pixels of a row.
BENCHMARK(FlatSpanBench)->Arg(16)->Arg(256)->Arg(1024);
BENCHMARK(FlatRunScalarBench)->Arg(16)->Arg(256)->Arg(1024);
BENCHMARK(FlatSpanFloatBench)->Arg(16)->Arg(256)->Arg(1024);
BENCHMARK(GouraudSpanBench)->Arg(16)->Arg(256)->Arg(1024);
BENCHMARK(TexturedSpanBench)->Arg(16)->Arg(256)->Arg(1024);
BENCHMARK(GouraudTexturedSpanBench)->Arg(16)->Arg(256)->Arg(1024);
BENCHMARK(FillTriangleFlatBench)->Arg(8)->Arg(64)->Arg(400);
BENCHMARK(FillTriangleFlatFloatBench)->Arg(8)->Arg(64)->Arg(400);
BENCHMARK(FillTriangleGouraudBench)->Arg(8)->Arg(64)->Arg(400);
BENCHMARK(FillTriangleTexturedBench)->Arg(8)->Arg(64)->Arg(400);
BENCHMARK(FillTriangleGouraudTexturedBench)->Arg(8)->Arg(64)->Arg(400);
BENCHMARK(DrawLineGouraudBench)->Arg(64)->Arg(400);
BENCHMARK(DrawBandBench)->DenseRange(1, 3)->Arg(5)->Arg(6)->Arg(9)->Arg(10)->Arg(11)->Arg(12)->Arg(13)->Arg(14)->UseRealTime();
// Only modes with integer depths belong here, as the loop clears to the integer value; mode 10
// would need the float clear. Real time is used because the calling thread's processor time would
// leave out the work of the other threads.
BENCHMARK(DrawBandWorkersBench)->DenseRange(1, 3)->Arg(5)->Arg(6)->UseRealTime();
BENCHMARK(BandWorkersRoundTripBench)->UseRealTime();
BENCHMARK(MotionBlurBench)->Arg(0)->Arg(1);
