// The published Newell teaset: control points and 1-based patch indices.
#pragma once
#include <cstdint>

#include "maths/VecMath.h"

namespace quorvane {

constexpr int TeaspoonPatchCount = 16;
constexpr int TeapotPatchCount = 32;
constexpr int TeacupPatchCount = 26;
constexpr int TeaspoonPointCount = 256;
constexpr int TeapotPointCount = 306;
constexpr int TeacupPointCount = 251;
constexpr int TeasetIndexCount = 16 * (TeaspoonPatchCount + TeapotPatchCount + TeacupPatchCount);

// 16 indices per patch, row by row; the teaspoon, teapot and teacup tables
// lie one after another. Made 0-based once at start-up (ConvertTeasetIndices).
extern uint16_t TeasetIndices[TeasetIndexCount];  // filled in place by the teaset

// Fitted to the unit cube in place by every build of their set.
extern Vec3 TeaspoonPoints[TeaspoonPointCount];  // filled in place by the teaset
extern Vec3 TeapotPoints[TeapotPointCount];      // filled in place by the teaset
extern Vec3 TeacupPoints[TeacupPointCount];      // filled in place by the teaset

}  // namespace quorvane
