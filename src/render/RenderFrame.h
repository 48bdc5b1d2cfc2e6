// One frame of the current object into FrameBuffer.
#pragma once
#include <cstdint>

#include "base/BandWorkers.h"
#include "render/DrawBand.h"
#include "render/ShadowPass.h"
#include "maths/VecMath.h"

namespace quorvane {

extern const float AngleStep;             // 2 pi / 256 as a float
extern const uint32_t DepthClearInteger;  // 0x13880000
extern const float DepthClearFloat;       // 6000.1

// What the renderer keeps from one frame to the next.
struct RenderStateRecord {
    Mat3 ViewMatrix = {};  // the last frame's rotation times Zoom
    // What the shadows of mode 0 marked in each band last frame: the band's
    // next frame clears only that much of ShadowMask. Mode 0 has a band for
    // each worker, drawn by that worker.
    ShadowMarks BandShadowMarks[MaxBandWorkers];
};
extern RenderStateRecord RenderState;

// What the frame loop hands the renderer for one frame.
struct RenderSettings {
    uint8_t DrawMode = 0;
    bool MotionBlur = false;             // fade the last image instead of clearing it
    int32_t AngleX = 0, AngleY = 0, AngleZ = 0;  // 0..255, in 1/256 turns
    float Zoom = 1;
    DragRecord Drag;                     // the element being dragged
};

// Clear or blur, transform, shadow pass, drag offsets, faces; the overlays
// drawn over them are the caller's.
void RenderFrame(const RenderSettings& settings);
// Adds ScreenCentre to x and y of points first..end - 1.
void AddScreenCentre(Vec3* points, uint32_t first, uint32_t end);
// Stores value into exactly count consecutive words.
void FillWords(uint32_t* destination, uint32_t count, uint32_t value);
// One blur-and-fade pass over FrameBuffer: every byte of a pixel becomes
// the rounded mean of the means of its vertical neighbours and of the pixels
// four to its left and right, less 1; row 0 and the bottom rows go black.
void MotionBlur();
// The same pass one pixel at a time: the reference of the four-wide one.
void MotionBlurScalar();

}  // namespace quorvane
