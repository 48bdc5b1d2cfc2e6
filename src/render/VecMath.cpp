// Placeholder: replaced by the vector maths.
#include "render/VecMath.h"
namespace quorvane {
// A plain division at full float precision: 4 gives 0.25, and under IEEE arithmetic a zero gives
// an infinity of the same sign.
float ReciprocalEstimate(float value) { return 1.0f / value; }
float ReciprocalSqrtEstimate(float value) { return value; }
// The vector from b to a, so the order of the arguments sets its direction: (3, 2, 1) less (1, 1,
// 1) gives (2, 1, 0).
Vec3 VecSub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 VecCross(Vec3, Vec3) { return {}; }
void VecNormalize(Vec3&) {}
float VecDot(Vec3, const float*) { return 0; }
Mat3 MatInverse3(const Mat3& m) { return m; }
Mat3 BuildRotationMatrix(float, float, float, float, float, float) { return {{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }
void TransformVectors(const Vec3* in, Vec3* out, uint32_t count, const Mat3&) { for (uint32_t i = 0; i < count; ++i) out[i] = in[i]; }
void TransformPoints4(const Vec3* in, Vec3* out, uint32_t count, const Mat4&) { for (uint32_t i = 0; i < count; ++i) out[i] = in[i]; }
void ScaleMatrix(Mat3&, float) {}
}  // namespace quorvane
