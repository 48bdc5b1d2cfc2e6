#include "maths/VecMath.h"

#include <cmath>

namespace quorvane {

namespace {

using Wide = long double;

// One extended-precision product, exact for two floats.
inline Wide Mul(float a, float b) { return static_cast<Wide>(a) * static_cast<Wide>(b); }

}  // namespace

// The processor's estimates differ between vendors; the exact values lie
// within their 1.5 x 2^-12 error bound and keep every result reproducible.
float ReciprocalEstimate(float value) { return static_cast<float>(1.0 / static_cast<double>(value)); }

float ReciprocalSqrtEstimate(float value) {
    return static_cast<float>(1.0 / std::sqrt(static_cast<double>(value)));
}

// A single-precision subtraction already rounds once.
Vec3 VecSub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 VecCross(Vec3 a, Vec3 b) {
    return {static_cast<float>(Mul(a.y, b.z) - Mul(a.z, b.y)), static_cast<float>(Mul(a.z, b.x) - Mul(a.x, b.z)),
            static_cast<float>(Mul(a.x, b.y) - Mul(a.y, b.x))};
}

void VecNormalize(Vec3& v) {
    const float lengthSquared = (v.x * v.x + v.y * v.y) + v.z * v.z;
    const float r = ReciprocalSqrtEstimate(lengthSquared);
    v.x *= r;
    v.y *= r;
    v.z *= r;
}

float VecDot(Vec3 a, const float b[4]) {
    // The fourth lane takes part as 0 x b.w, so a non-finite w still shows.
    return (a.x * b[0] + a.y * b[1]) + (a.z * b[2] + 0.0f * b[3]);
}

Mat3 MatInverse3(const Mat3& matrix) {
    const float* m = matrix.m;
    const Wide wideDet = static_cast<Wide>(m[0]) * m[4] * m[8] + static_cast<Wide>(m[3]) * m[7] * m[2] +
                         static_cast<Wide>(m[6]) * m[1] * m[5] - static_cast<Wide>(m[0]) * m[7] * m[5] -
                         static_cast<Wide>(m[6]) * m[4] * m[2] - static_cast<Wide>(m[3]) * m[1] * m[8];
    const float det = static_cast<float>(wideDet);
    if (det == 0.0f || !std::isfinite(det)) {
        // Only a zoom that has underflowed makes the view singular; the
        // identity keeps the callers' screen-to-model mapping finite.
        return {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    }
    const Wide d = det;
    auto cofactor = [&](int a, int b, int c, int e) {
        return static_cast<float>((Mul(m[a], m[b]) - Mul(m[c], m[e])) / d);
    };
    return {{cofactor(4, 8, 5, 7), cofactor(2, 7, 1, 8), cofactor(1, 5, 2, 4),  //
             cofactor(5, 6, 3, 8), cofactor(0, 8, 2, 6), cofactor(2, 3, 0, 5),  //
             cofactor(3, 7, 4, 6), cofactor(1, 6, 0, 7), cofactor(0, 4, 1, 3)}};
}

Mat3 BuildRotationMatrix(float sinB, float cosB, float sinA, float cosA, float sinC, float cosC) {
    const Wide sb = sinB, cb = cosB, sa = sinA, ca = cosA, sc = sinC, cc = cosC;
    return {{static_cast<float>(ca * cc), static_cast<float>(ca * sc), static_cast<float>(-sa),
             static_cast<float>(sb * sa * cc - cb * sc), static_cast<float>(sb * sa * sc + cb * cc),
             static_cast<float>(ca * sb),  //
             static_cast<float>(cb * sa * cc + sb * sc), static_cast<float>(cb * sa * sc - sb * cc),
             static_cast<float>(cb * ca)}};
}

void TransformVectors(const Vec3* in, Vec3* out, uint32_t count, const Mat3& matrix) {
    const float* m = matrix.m;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3 v = in[i];  // read whole before the store: works in place
        out[i] = {(v.x * m[0] + v.y * m[3]) + v.z * m[6], (v.x * m[1] + v.y * m[4]) + v.z * m[7],
                  (v.x * m[2] + v.y * m[5]) + v.z * m[8]};
    }
}

void TransformPoints4(const Vec3* in, Vec3* out, uint32_t count, const Mat4& matrix) {
    const float* m = matrix.m;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3 v = in[i];
        out[i] = {((v.x * m[0] + v.y * m[4]) + v.z * m[8]) + m[12], ((v.x * m[1] + v.y * m[5]) + v.z * m[9]) + m[13],
                  ((v.x * m[2] + v.y * m[6]) + v.z * m[10]) + m[14]};
    }
}

void ScaleMatrix(Mat3& m, float s) {
    for (float& element : m.m) {
        element *= s;
    }
}

}  // namespace quorvane
