// The 512 x 512 height map of the bump-mapped draw modes.
#pragma once

namespace quorvane {

// Random heights ("bumps" at "rand") or the texture's brightness ("tex"),
// then four in-place smoothing passes that wrap around the map.
void BuildBumpMap();

}  // namespace quorvane
