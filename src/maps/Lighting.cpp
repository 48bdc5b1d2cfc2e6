#include "maps/Lighting.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/Buffers.h"
#include "modelling/ProfilePanel.h"
#include "render/VecMath.h"
#include "shell/Platform.h"

namespace quorvane {

namespace {

// Channels blue, green, red, fourth; PowerSelect 5 gives the power 8.
constexpr LightSource StartLights[3] = {
    {{0.0f, 0.0f, -1.0f}, {{51, 71, 11, 0}}, {{15, 99, 17, 0}}, {{255, 255, 5, 0}}, 5},
    {{-0.5f, -0.5f, -1.0f}, {{1, 255, 1, 0}}, {{1, 1, 1, 0}}, {{255, 255, 255, 0}}, 5},
    {{0.5f, 0.5f, -1.0f}, {{13, 1, 1, 0}}, {{70, 30, 70, 0}}, {{25, 255, 255, 0}}, 5},
};
constexpr float StartSpotLight[4] = {-500.0f, -500.0f, -900.0f, 0.0f};
constexpr float StartLightDirection[4] = {0.5f, 0.5f, 1.0f, 0.0f};

// The spot of a light reaches full strength at t = 1: 1.05 as a float.
constexpr float SpotGain = 1.05f;
// Largest a^2 + b^2 of an environment spot offset (|a|, |b| <= 256).
constexpr int32_t SpotReach = 256;
constexpr int32_t SpotDistanceCount = 2 * SpotReach * SpotReach + 1;

// Channel-wise largest of two pixels (blue, green, red); the lights are not added.
inline uint32_t ChannelMax(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t ca = (a >> shift) & 255u;
        const uint32_t cb = (b >> shift) & 255u;
        result |= (ca > cb ? ca : cb) << shift;
    }
    return result;
}

// Rounds a spot offset to the nearest integer, ties to even; false when it
// lies outside -256..256 or is not a number (a light without direction).
inline bool SpotOffset(float offset, int32_t& rounded) {
    const float r = std::nearbyint(offset);
    if (!(r >= -static_cast<float>(SpotReach) && r <= static_cast<float>(SpotReach))) {
        return false;
    }
    rounded = static_cast<int32_t>(r);
    return true;
}

}  // namespace

LightSource Lights[3] = {StartLights[0], StartLights[1], StartLights[2]};
uint16_t RandomState = 0;
float SpotLight[4] = {StartSpotLight[0], StartSpotLight[1], StartSpotLight[2], StartSpotLight[3]};
float LightDirection[4] = {StartLightDirection[0], StartLightDirection[1], StartLightDirection[2],
                           StartLightDirection[3]};

int16_t Random(int16_t low, int16_t high) {
    const uint32_t advanced = (static_cast<uint32_t>(RandomState) + 0x9248u) & 0xFFFFu;
    RandomState = static_cast<uint16_t>((advanced >> 3) | (advanced << 13));
    const uint32_t range = static_cast<uint32_t>(high - low) & 0xFFFFu;
    const uint32_t product = range * RandomState;
    // Taken modulo 65536 and read as signed, as the 16-bit register holds it.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(low) + (product >> 16)));
}

void SeedRandom() { RandomState = static_cast<uint16_t>(PlatformTimeStamp() & 0xFFFFu); }

void NormalizeLights() {
    for (LightSource& light : Lights) {
        Vec3 d = {light.Direction[0], light.Direction[1], light.Direction[2]};
        VecNormalize(d);
        light.Direction[0] = d.x;
        light.Direction[1] = d.y;
        light.Direction[2] = d.z;
    }
}

void RandomizeLights() {
    SeedRandom();
    for (LightSource& light : Lights) {
        const int x = Random(0, 800) - 400;
        const int y = Random(0, 800) - 400;
        const int z = -Random(0, 1000);
        light.Direction[0] = static_cast<float>(static_cast<long double>(x) / 400);
        light.Direction[1] = static_cast<float>(static_cast<long double>(y) / 400);
        light.Direction[2] = static_cast<float>(static_cast<long double>(z) / 500);
        for (uint16_t& channel : light.HighColour.Channel) {
            channel = static_cast<uint16_t>(Random(220, 255));
        }
        for (int k = 0; k < 3; ++k) {
            light.MidColour.Channel[k] =
                static_cast<uint16_t>(Random(100, static_cast<int16_t>(light.HighColour.Channel[k])));
        }
        for (int k = 0; k < 3; ++k) {
            light.LowColour.Channel[k] =
                static_cast<uint16_t>(Random(1, static_cast<int16_t>(light.MidColour.Channel[k])));
        }
    }
}

uint32_t ColourRamp(long double t, const LightSource& light) {
    // Repeated squaring: three squarings give t^8, three more t^64.
    long double power = t * t;
    power *= power;
    power *= power;
    if (light.PowerSelect == 255) {
        power *= power;
        power *= power;
        power *= power;
    }
    uint32_t pixel = 0;
    for (int k = 0; k < 3; ++k) {
        const long double low = light.LowColour.Channel[k];
        const long double mid = light.MidColour.Channel[k];
        const long double high = light.HighColour.Channel[k];
        const long double c = (power * high + t * mid + low) * high / (low + mid + high);
        // Within 0..1 the channel never exceeds its high colour; a channel is
        // one byte of the pixel, and a non-number (all three colours 0, or a
        // wild t) gives 0.
        long double rounded = std::isfinite(c) ? std::nearbyint(c) : 0.0L;
        if (rounded < 0.0L) rounded = 0.0L;
        if (rounded > 255.0L) rounded = 255.0L;
        pixel |= static_cast<uint32_t>(rounded) << (8 * k);
    }
    return pixel;
}

void BuildLightTable() {
    for (int r = 0; r < MapSize; ++r) {
        const float v = static_cast<float>(r - 256) / 256.0f;
        uint32_t* row = LightTable + r * MapSize;
        for (int c = 0; c < MapSize; ++c) {
            const float u = static_cast<float>(c - 256) / 256.0f;
            // The viewer's half of the unit sphere above (u, v); outside the
            // disc the absolute value continues it instead of leaving a hole.
            const float w = -std::sqrt(std::fabs(u * u + v * v - 1.0f));
            uint32_t colour = 0;
            for (const LightSource& light : Lights) {
                const float t = (light.Direction[0] * u + light.Direction[1] * v) + light.Direction[2] * w;
                // Strictly inside: a light straight along the normal does not count.
                if (t > 0.0f && t < 1.0f) {
                    colour = ChannelMax(colour, ColourRamp(t, light));
                }
            }
            row[c] = colour;
        }
    }
}

void BuildEnvTable() {
    // The colour of a light depends only on a^2 + b^2 of the cell's rounded
    // offset from its spot, so each light keeps the colours it has already
    // worked out by that square distance; 0xFFFFFFFF marks "not yet".
    std::vector<uint32_t> spotColours(3 * static_cast<size_t>(SpotDistanceCount), 0xFFFFFFFFu);
    // The rounded offsets of column c and row r from each spot.
    int32_t columnOffset[3][MapSize];
    int32_t rowOffset[3][MapSize];
    bool columnInside[3][MapSize];
    bool rowInside[3][MapSize];
    for (int l = 0; l < 3; ++l) {
        const float spotX = Lights[l].Direction[0] * 256.0f;
        const float spotY = Lights[l].Direction[1] * 256.0f;
        for (int i = 0; i < MapSize; ++i) {
            const float centred = static_cast<float>(i - 256);
            columnInside[l][i] = SpotOffset(centred - spotX, columnOffset[l][i]);
            rowInside[l][i] = SpotOffset(centred - spotY, rowOffset[l][i]);
        }
    }
    for (int r = 0; r < MapSize; ++r) {
        uint32_t* row = EnvTable + r * MapSize;
        for (int c = 0; c < MapSize; ++c) {
            uint32_t colour = 0;
            for (int l = 0; l < 3; ++l) {
                if (!columnInside[l][c] || !rowInside[l][r]) {
                    continue;
                }
                const int32_t a = columnOffset[l][c];
                const int32_t b = rowOffset[l][r];
                const int32_t distanceSquared = a * a + b * b;
                uint32_t& spot = spotColours[static_cast<size_t>(l) * SpotDistanceCount + distanceSquared];
                if (spot == 0xFFFFFFFFu) {
                    const float d = std::sqrt(static_cast<float>(distanceSquared));
                    float t = (256.0f - d) * SpotGain / 256.0f;
                    if (t >= 1.0f) t = 1.0f;
                    if (t <= 0.0f) t = 0.0f;
                    spot = ColourRamp(t, Lights[l]);
                }
                colour = ChannelMax(colour, spot);
            }
            row[c] = colour | 0xFF000000u;
        }
    }
}

void NormalizeLightDirection() {
    float* d = LightDirection;
    const float lengthSquared = (d[0] * d[0] + d[1] * d[1]) + (d[2] * d[2] + d[3] * d[3]);
    const float r = ReciprocalSqrtEstimate(lengthSquared);
    for (int k = 0; k < 4; ++k) {
        d[k] *= r;
    }
}

void RandomizeSpotLight() {
    SeedRandom();
    SpotLight[0] = static_cast<float>(Random(-1000, 1000));
    SpotLight[1] = static_cast<float>(Random(-1000, 1000));
    LightDirection[0] = static_cast<float>(static_cast<long double>(Random(0, 255)) / 255);
    LightDirection[1] = static_cast<float>(static_cast<long double>(Random(0, 255)) / 255);
}

void RandomProfilePoints() {
    SeedRandom();
    for (ProfilePoint& point : ProfilePoints) {
        point.x = static_cast<uint16_t>(Random(0, 399));
        point.y = static_cast<uint16_t>(Random(0, 399));
    }
}

void ResetLights() {
    std::memcpy(Lights, StartLights, sizeof(Lights));
    std::memcpy(SpotLight, StartSpotLight, sizeof(SpotLight));
    std::memcpy(LightDirection, StartLightDirection, sizeof(LightDirection));
    RandomState = 0;
}

}  // namespace quorvane
