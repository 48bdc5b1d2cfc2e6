// The 512 x 512 height map of the bump-mapped draw modes.
#pragma once

namespace quorvane {

// Random heights ("bumps" at "rand") or the texture's brightness ("tex"),
// then four in-place smoothing passes that wrap around the map.
void BuildBumpMap();
// The heights alone: Random(0, 255) per entry in index order, continuing the
// generator without reseeding ("rand"), or (blue + green + red) div 3 of the
// texel at the same index ("tex").
void FillBumpHeights();
// One smoothing pass: each entry in index order becomes the mean (truncated)
// of its four neighbours at i - 1, i + 1, i - 512 and i + 512, the index
// wrapping around the whole map. In place: the left and upper neighbours
// already hold this pass's values.
void SmoothBumpMap();

}  // namespace quorvane
