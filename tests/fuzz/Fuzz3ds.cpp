/*
 * Fuzzes the 3ds reader's count and read passes.
 */
#include "fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Read3ds applies whatever kind the bytes suggest.
    fuzz::CheckReader(data, size, fuzz::Reader::Read3ds);
    return 0;
}
