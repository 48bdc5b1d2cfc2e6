// The shadow pass of draw mode 0: the textured backdrop and the shadow.
#pragma once

namespace quorvane {

// Paints the backdrop and darkens the shadow region of the object.
void ShadowPass();

}  // namespace quorvane
