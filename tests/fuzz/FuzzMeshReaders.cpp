/*
 * Feeds each libFuzzer input to CheckOwnReaders, where a broken invariant aborts.
 */
#include "fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::CheckOwnReaders(data, size);
    return 0;
}
