// Placeholder: replaced by frame preparation.
#include "render/RenderFrame.h"
#include "mesh/Buffers.h"
namespace quorvane {
const float AngleStep = 0.024543691f;
const uint32_t DepthClearInteger = 0x13880000;
const float DepthClearFloat = 6000.1f;
Mat3 ViewMatrix = {};
void RenderFrame() { FillWords(FrameBuffer, uint32_t(RenderWidth) * RenderHeight, 0); }
void FillWords(uint32_t* destination, uint32_t count, uint32_t value) { for (uint32_t i = 0; i < count; ++i) destination[i] = value; }
void MotionBlur() {}
}  // namespace quorvane
