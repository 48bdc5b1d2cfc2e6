/*
 * Fills in the process-wide flag behind Avx2PixelLoops, from the environment and processor or by
 * override.
 */
#include "render/PixelLoops.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quorvane {

std::atomic<int> Avx2Choice{-1};

bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool DecideAvx2PixelLoops() {
    const char* off = std::getenv("QUORVANE_NO_AVX2");
    // Only exactly "1" refuses; unset, empty or "0" leaves it to the processor.
    const bool refused = off != nullptr && std::strcmp(off, "1") == 0;
    const int choice = !refused && ProcessorHasAvx2() ? 1 : 0;
    // Two threads that decide at once decide alike.
    Avx2Choice.store(choice, std::memory_order_relaxed);
    return choice == 1;
}

// Storing 0 or 1 over the initial -1 makes Avx2PixelLoops skip the environment check.
void UseAvx2PixelLoops(bool use) { Avx2Choice.store(use && ProcessorHasAvx2() ? 1 : 0, std::memory_order_relaxed); }

}  // namespace quorvane
