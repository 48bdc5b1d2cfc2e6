// The shadow corners: each vertex pushed along its ray from SpotLight onto
// the backdrop's plane (BuildShadowMatrix), one at a time or four at once.
#include <immintrin.h>

#include "maps/Lighting.h"
#include "mesh/SceneMesh.h"
#include "render/ShadowParts.h"

namespace quorvane {

ShadowStateRecord ShadowState;

bool FitShadowPointTable(uint32_t count) {
    return FitVertexTable(ShadowState.ShadowPoints, ShadowState.ShadowPointCapacity, count);
}

namespace {

// The nearest integer (ties to even) of a shadow coordinate plus the half
// size, saturated to 16 bits; a non-finite or out-of-range value converts
// to INT32_MIN, as the processor does, and so saturates low.
int16_t ShadowCoordinate(int32_t nearest, int32_t half) {
    const int64_t n = int64_t{nearest} + half;
    if (n < INT16_MIN) {
        return INT16_MIN;
    }
    if (n > INT16_MAX) {
        return INT16_MAX;
    }
    return static_cast<int16_t>(n);
}

}  // namespace

Mat4 BuildShadowMatrix(const Vec3& l) {
    const float* d = LightState.LightDirection;
    const float lw[4] = {l.x, l.y, l.z, 1.0f};
    const float dot = (d[0] * l.x + d[1] * l.y) + (d[2] * l.z + d[3] * 1.0f);
    Mat4 m;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m.m[i * 4 + j] = d[i] * lw[j];
        }
        m.m[i * 4 + i] += dot;
    }
    return m;
}

ShadowPoint ShadowPointOf(const Vec3& v) {
    const Vec3 light = {LightState.SpotLight[0], LightState.SpotLight[1], LightState.SpotLight[2]};
    Vec3 ray = VecSub(v, light);
    VecNormalize(ray);
    const Mat4 m = BuildShadowMatrix(ray);
    Vec3 p;
    TransformPoints4(&v, &p, 1, m);
    return {ShadowCoordinate(NearestInt32(p.x), Layout.ScreenCentre[0]), ShadowCoordinate(NearestInt32(p.y), Layout.ScreenCentre[1])};
}

void ShadowPointsOf(const Vec3* screen, uint32_t count, ShadowPoint* out) {
    // The centre the view is moved to (the render area's, unless panned).
    const int32_t halfWidth = Layout.ScreenCentre[0];
    const int32_t halfHeight = Layout.ScreenCentre[1];
    const float* d = LightState.LightDirection;
    const __m128 d0 = _mm_set1_ps(d[0]);
    const __m128 d1 = _mm_set1_ps(d[1]);
    const __m128 d2 = _mm_set1_ps(d[2]);
    const __m128 d3 = _mm_set1_ps(d[3]);
    const __m128 d3w = _mm_set1_ps(d[3] * 1.0f);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // The arithmetic of ShadowPointOf, operation for operation: the ray,
        // the matrix entries that x and y need, and the transform.
        const Vec3x4 v = LoadVec3x4(screen + i);
        Vec3x4 ray = {_mm_sub_ps(v.x, _mm_set1_ps(LightState.SpotLight[0])), _mm_sub_ps(v.y, _mm_set1_ps(LightState.SpotLight[1])),
                      _mm_sub_ps(v.z, _mm_set1_ps(LightState.SpotLight[2]))};
        Normalize4(ray);
        const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d0, ray.x), _mm_mul_ps(d1, ray.y)),
                                      _mm_add_ps(_mm_mul_ps(d2, ray.z), d3w));
        const __m128 m0 = _mm_add_ps(_mm_mul_ps(d0, ray.x), dot);
        const __m128 m5 = _mm_add_ps(_mm_mul_ps(d1, ray.y), dot);
        const __m128 px = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, m0), _mm_mul_ps(v.y, _mm_mul_ps(d1, ray.x))),
                       _mm_mul_ps(v.z, _mm_mul_ps(d2, ray.x))),
            _mm_mul_ps(d3, ray.x));
        const __m128 py = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, _mm_mul_ps(d0, ray.y)), _mm_mul_ps(v.y, m5)),
                       _mm_mul_ps(v.z, _mm_mul_ps(d2, ray.y))),
            _mm_mul_ps(d3, ray.y));
        // The processor's conversion is NearestInt32's.
        alignas(16) int32_t nx[4], ny[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(nx), _mm_cvtps_epi32(px));
        _mm_store_si128(reinterpret_cast<__m128i*>(ny), _mm_cvtps_epi32(py));
        for (int k = 0; k < 4; ++k) {
            out[i + k] = {ShadowCoordinate(nx[k], halfWidth), ShadowCoordinate(ny[k], halfHeight)};
        }
    }
    for (; i < count; ++i) {
        out[i] = ShadowPointOf(screen[i]);
    }
}

void PrepareShadowPoints(uint32_t first, uint32_t end) {
    // Each corner's point depends on its vertex alone: once per vertex.
    if (first < end) {
        ShadowPointsOf(SceneMesh.ScreenVertices + first, end - first, ShadowState.ShadowPoints + first);
    }
}

}  // namespace quorvane
