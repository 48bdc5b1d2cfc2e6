// The spot-light colour of mode 0's corners, one at a time or four at once.
#include <immintrin.h>

#include <cmath>

#include "maps/Lighting.h"
#include "render/ShadowParts.h"

namespace quorvane {

void SpotLightColour(const Vec3& centredPosition, const Vec3& viewNormal, uint8_t out[3]) {
    Vec3 l = VecSub({LightState.SpotLight[0], LightState.SpotLight[1], LightState.SpotLight[2]}, centredPosition);
    VecNormalize(l);
    float d = (viewNormal.x * l.x + viewNormal.y * l.y) + (viewNormal.z * l.z);
    if (!(d > 0.0f)) {
        d = 0.0f;  // facing away, or a non-number from a degenerate face
    }
    float s = d;
    for (int k = 0; k < 5; ++k) {
        s *= s;  // d^32
    }
    const LightSource& spot = LightState.Lights[0];
    uint8_t stored[3];
    for (int c = 0; c < 3; ++c) {
        const float value = (static_cast<float>(spot.HighColour.Channel[c]) * s +
                             static_cast<float>(spot.MidColour.Channel[c])) +
                            static_cast<float>(spot.LowColour.Channel[c]) * d;
        // At most 255; a non-number (0 x an infinite power) also gives 255.
        const float clamped = value < 255.0f ? value : 255.0f;
        stored[c] = static_cast<uint8_t>(std::lrint(clamped));
    }
    // Stored channel 0 is shown as green, 1 as red and 2 as blue.
    out[0] = stored[2];
    out[1] = stored[0];
    out[2] = stored[1];
}

void SpotLightColours4(const Vec3* centredPositions, const Vec3* viewNormals, uint32_t packed[4]) {
    // The arithmetic of SpotLightColour, operation for operation.
    const Vec3x4 p = LoadVec3x4(centredPositions);
    const Vec3x4 n = LoadVec3x4(viewNormals);
    Vec3x4 l = {_mm_sub_ps(_mm_set1_ps(LightState.SpotLight[0]), p.x), _mm_sub_ps(_mm_set1_ps(LightState.SpotLight[1]), p.y),
                _mm_sub_ps(_mm_set1_ps(LightState.SpotLight[2]), p.z)};
    Normalize4(l);
    __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n.x, l.x), _mm_mul_ps(n.y, l.y)), _mm_mul_ps(n.z, l.z));
    // 0 unless above 0 (a non-number compares false).
    d = _mm_and_ps(d, _mm_cmpgt_ps(d, _mm_setzero_ps()));
    __m128 s = d;
    for (int k = 0; k < 5; ++k) {
        s = _mm_mul_ps(s, s);
    }
    const LightSource& spot = LightState.Lights[0];
    __m128i stored[3];
    for (int c = 0; c < 3; ++c) {
        const __m128 value =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(static_cast<float>(spot.HighColour.Channel[c])), s),
                                  _mm_set1_ps(static_cast<float>(spot.MidColour.Channel[c]))),
                       _mm_mul_ps(_mm_set1_ps(static_cast<float>(spot.LowColour.Channel[c])), d));
        // minps takes its second operand unless the first is below it: a
        // non-number gives 255 as in SpotLightColour; cvtps rounds as lrint.
        stored[c] = _mm_cvtps_epi32(_mm_min_ps(value, _mm_set1_ps(255.0f)));
    }
    const __m128i colours =
        _mm_or_si128(_mm_or_si128(stored[2], _mm_slli_epi32(stored[0], 8)), _mm_slli_epi32(stored[1], 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(packed), colours);
}


}  // namespace quorvane
