#include "maps/BumpMap.h"

#include <cstdint>

#include "maps/Lighting.h"
#include "mesh/Buffers.h"

namespace quorvane {

namespace {

constexpr uint32_t IndexMask = MapElements - 1;
constexpr int SmoothingPasses = 4;

}  // namespace

void FillBumpHeights(uint8_t source) {
    if (source == 0) {
        // "rand": the generator goes on from where it stands, so two random
        // maps in a row differ. The bounds 0 and 255 give at most 254.
        for (uint8_t& height : Maps.BumpMap) {
            height = static_cast<uint8_t>(Random(0, 255));
        }
        BumpMapWritten();
        return;
    }
    for (uint32_t i = 0; i < MapElements; ++i) {
        const uint32_t texel = Maps.TextureImage[i];  // the top byte is not brightness
        Maps.BumpMap[i] = static_cast<uint8_t>(((texel & 255u) + ((texel >> 8) & 255u) + ((texel >> 16) & 255u)) / 3u);
    }
    BumpMapWritten();
}

void SmoothBumpMap() {
    // The map is closed on itself: masking the linear index makes the first
    // entry of a row the right neighbour of the last entry of the row above,
    // and rows 0 and 511 neighbours of each other. The left neighbour is the
    // value just written, kept in a register.
    uint32_t left = Maps.BumpMap[IndexMask];
    for (uint32_t i = 0; i < MapElements; ++i) {
        const uint32_t sum = left + Maps.BumpMap[(i + 1) & IndexMask] + Maps.BumpMap[(i - MapSize) & IndexMask] +
                             Maps.BumpMap[(i + MapSize) & IndexMask];
        left = sum >> 2;
        Maps.BumpMap[i] = static_cast<uint8_t>(left);
    }
    BumpMapWritten();
}

void BuildBumpMap(uint8_t source) {
    FillBumpHeights(source);
    for (int pass = 0; pass < SmoothingPasses; ++pass) {
        SmoothBumpMap();
    }
}

}  // namespace quorvane
