// The texture patterns and the texture scroll.
#pragma once
#include <cstdint>

namespace quorvane {

void MakeStripeTexture();  // "str.": 16-pixel white and red stripes
void MakeXorTexture();     // "xor": grey (r XOR c) mod 256
void MakeWhiteTexture();   // "none": all 0xFFFFFFFF
// Moves TextureImage by (dx, dy) = previous mouse position - current one.
void ScrollTexture(int16_t dx, int16_t dy);

}  // namespace quorvane
