// The choice between the four-pixel (SSE4.1) and the eight-pixel (AVX2) loops
// of the fillers, made once per process from what the processor offers.
// Both give the same pixels; the eight-pixel ones are faster where AVX2 runs.
#pragma once
#include <atomic>

namespace quorvane {

// -1 until the first call of Avx2PixelLoops decides, then 0 (four-pixel
// loops) or 1 (eight-pixel loops).
extern std::atomic<int> Avx2Choice;
// The decision, at the first call.
bool DecideAvx2PixelLoops();

// True when the fillers take their eight-pixel loops: the processor has AVX2
// and neither QUORVANE_NO_AVX2=1 in the environment (read at the first call)
// nor UseAvx2PixelLoops(false) turned them off. Safe from several threads;
// after the first call one load, cheap enough for every triangle.
inline bool Avx2PixelLoops() {
    const int choice = Avx2Choice.load(std::memory_order_relaxed);
    return choice < 0 ? DecideAvx2PixelLoops() : choice == 1;
}
// True when the processor runs AVX2 instructions at all.
bool ProcessorHasAvx2();
// Turns the eight-pixel loops on (only where the processor has AVX2) or off
// for the rest of the process, or until the next call; for tests and
// measurements. Call it while no band worker draws.
void UseAvx2PixelLoops(bool use);

}  // namespace quorvane
