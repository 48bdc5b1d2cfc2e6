// One frame of the current object into FrameBuffer.
#pragma once
#include <cstdint>

#include "render/VecMath.h"

namespace quorvane {

extern const float AngleStep;             // 2 pi / 256 as a float
extern const uint32_t DepthClearInteger;  // 0x13880000
extern const float DepthClearFloat;       // 6000.1
extern Mat3 ViewMatrix;                   // the last frame's rotation times Zoom

// Clear or blur, transform, shadow pass, drag offsets, faces, overlays.
void RenderFrame();
// Stores value into exactly count consecutive words.
void FillWords(uint32_t* destination, uint32_t count, uint32_t value);
// One blur-and-fade pass over FrameBuffer.
void MotionBlur();

}  // namespace quorvane
