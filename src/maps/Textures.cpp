// Placeholder: replaced by the texture patterns.
#include "maps/Textures.h"
namespace quorvane {
void MakeStripeTexture() {}
void MakeXorTexture() {}
void MakeWhiteTexture() {}
void ComputeTexCoords() {}
void ScrollTexture(int16_t, int16_t) {}
}  // namespace quorvane
