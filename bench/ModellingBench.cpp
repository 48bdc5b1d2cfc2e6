// Rebuilding the swept surfaces (every mouse move of a drag) and building
// the teaset sets.
#include <benchmark/benchmark.h>

#include "mesh/Buffers.h"
#include "maps/Lighting.h"
#include "modelling/ProfilePanel.h"
#include "modelling/SweptSurfaces.h"
#include "modelling/Teaset.h"
#include "panel/ButtonTable.h"

using namespace quorvane;

namespace {

void Prepare() {
    // Both benchmarks call this, but the set-up runs once per process, so every run sees the same
    // random profile points.
    static bool ready = false;
    if (ready) return;
    ResetPanelButtons();
    CreateRenderBuffers(1920, 1080);
    ConvertTeasetIndices();
    RandomProfilePoints();
    ready = true;
}

void SweptRebuild(benchmark::State& state) {
    Prepare();
    for (auto _ : state) {
        DrawProfile();
        // The argument picks the surface: 3 is the revolution, 4 the pipe, and 5 reaches the
        // default. The time also includes DrawProfile, called before each build.
        switch (state.range(0)) {
            case 3: BuildRevolution(ButtonState(ButtonTexMapping)); break;
            case 4: BuildPipe(ButtonState(ButtonTexMapping)); break;
            default: BuildPipeRevolution(ButtonState(ButtonTexMapping)); break;
        }
    }
}
BENCHMARK(SweptRebuild)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

void TeasetBuild(benchmark::State& state) {
    Prepare();
    // This must follow Prepare, whose first call resets the buttons. The product of arguments
    // below gives nine runs, each of three sets at each of three tolerance states.
    Buttons.PanelButtons[ButtonApproxTolerance].State = static_cast<uint8_t>(state.range(1));
    for (auto _ : state) {
        BuildBezierSet(static_cast<int>(state.range(0)), ButtonState(ButtonApproxTolerance), ButtonState(ButtonTexMapping));
    }
}
BENCHMARK(TeasetBuild)->ArgsProduct({{1, 2, 3}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
