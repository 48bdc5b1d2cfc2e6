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

// 16 indices per patch, row by row, 1-based as published; the teaspoon,
// teapot and teacup tables lie one after another.
extern const uint16_t TeasetIndices[TeasetIndexCount];

// The control points as published.
extern const Vec3 TeaspoonPoints[TeaspoonPointCount];
extern const Vec3 TeapotPoints[TeapotPointCount];
extern const Vec3 TeacupPoints[TeacupPointCount];

}  // namespace quorvane
