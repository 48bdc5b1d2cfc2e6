// Surfaces swept from the profile: revolution ("r.s."), pipe ("pipe") and
// pipe with revolution ("r.sp").
#pragma once
#include <cstdint>

#include "maths/VecMath.h"

namespace quorvane {

constexpr int SweptBlockSize = 576;  // 24 x 24 points per segment
// The swept surfaces' state.
struct SweptRecord {
    uint32_t HalfVertexCount = 0;  // vertices of the first tube of "pipe" and "r.sp"
    Vec3 SweptScratch[2 * SweptBlockSize] = {};
};
extern SweptRecord Swept;

// Each reads ProfileCurve, AxisEnds and SegmentAngles as DrawProfile left
// them, replaces the object and ends with PrepareMesh(texProjection).
void BuildRevolution(uint8_t texProjection);
void BuildPipe(uint8_t texProjection);
void BuildPipeRevolution(uint8_t texProjection);
// The green box around the current segment's vertices on screen (frame
// overlay); object is the state of the current-object button.
void SegmentBox(uint8_t object);
// Rotation about the unit axis v by the angle with cosine co and sine si.
Mat3 AxisAngleMatrix(Vec3 v, float co, float si);

// The swept surfaces' state as at process start: no tube, the scratch zero.
void ResetSweptSurfaces();

}  // namespace quorvane
