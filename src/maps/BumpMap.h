// The 512 x 512 height map of the bump-mapped draw modes.
#pragma once
#include <cstdint>

namespace quorvane {

// Random heights (source 0, "bumps" at "rand") or the texture's brightness
// (any other source, "tex"), then four in-place smoothing passes that wrap
// around the map.
void BuildBumpMap(uint8_t source);
// The heights alone: Random(0, 255) per entry in index order, continuing the
// generator without reseeding ("rand"), or (blue + green + red) div 3 of the
// texel at the same index ("tex"); source is the state of "bumps".
void FillBumpHeights(uint8_t source);
// One smoothing pass: each entry in index order becomes the mean (truncated)
// of its four neighbours at i - 1, i + 1, i - 512 and i + 512, the index
// wrapping around the whole map. In place: the left and upper neighbours
// already hold this pass's values.
void SmoothBumpMap();

}  // namespace quorvane
