#include "maps/Lighting.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/Buffers.h"
#include "maths/VecMath.h"
#include "platform/Platform.h"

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
// Largest |a| and |b| of a cell's offset from a light's spot.
constexpr int32_t SpotReach = 256;

// A light's ramp colours in extended precision, converted once per table.
struct RampColours {
    long double Low[3], Mid[3], High[3], Sum[3];
    bool Power64;
};

RampColours MakeRampColours(const LightSource& light) {
    RampColours ramp;
    for (int k = 0; k < 3; ++k) {
        ramp.Low[k] = light.LowColour.Channel[k];
        ramp.Mid[k] = light.MidColour.Channel[k];
        ramp.High[k] = light.HighColour.Channel[k];
        ramp.Sum[k] = ramp.Low[k] + ramp.Mid[k] + ramp.High[k];
    }
    ramp.Power64 = light.PowerSelect == 255;
    return ramp;
}

// t^8, or t^64 for a light whose PowerSelect is 255, by repeated squaring.
inline long double RampPower(long double t, bool power64) {
    long double power = t * t;
    power *= power;
    power *= power;
    if (power64) {
        power *= power;
        power *= power;
        power *= power;
    }
    return power;
}

// Channel k of the ramp at intensity t, power = RampPower(t).
inline uint32_t RampChannel(long double t, long double power, const RampColours& ramp, int k) {
    const long double c = (power * ramp.High[k] + t * ramp.Mid[k] + ramp.Low[k]) * ramp.High[k] / ramp.Sum[k];
    // Within 0..1 the channel never exceeds its high colour; a channel is one
    // byte of the pixel, and a non-number (all three colours 0, or a wild t)
    // gives 0. rint rounds like nearbyint (nearest, ties to even) but is one
    // instruction instead of a library call that saves the flags.
    long double rounded = std::isfinite(c) ? std::rint(c) : 0.0L;
    if (rounded < 0.0L) rounded = 0.0L;
    if (rounded > 255.0L) rounded = 255.0L;
    return static_cast<uint32_t>(rounded);
}

// Raises each of best[blue, green, red] to the light's channel at intensity
// t where that is larger: the lights of a cell are not added, the brightest
// channel wins.
inline void RampInto(long double t, const RampColours& ramp, uint32_t best[3]) {
    const long double power = RampPower(t, ramp.Power64);
    for (int k = 0; k < 3; ++k) {
        const uint32_t value = RampChannel(t, power, ramp, k);
        if (value > best[k]) best[k] = value;
    }
}

inline uint32_t PackChannels(const uint32_t channel[3]) {
    return channel[0] | channel[1] << 8 | channel[2] << 16;
}

// The ramp of one light over the float intensities 0 < t < 1, as steps.
// Every operation of the ramp rounds monotonically and its colours are not
// negative, so each channel is a non-decreasing step function of t with at
// most 256 levels, and the pixel changes at most 765 times. The steps are
// found with the ramp itself and each level's pixel is the ramp at its step,
// so a look-up gives the very value the ramp would give, at a fraction of
// its cost per cell.
constexpr int RampBuckets = 4096;
struct RampSteps {
    // Pixel[j] holds for Step[j] <= t < Step[j + 1]; Step[0] = -inf and the
    // step after the last is +inf.
    float Step[3 * 256 + 2];
    uint32_t Pixel[3 * 256 + 1];
    // The last step at or below b / RampBuckets: where a search for a t of
    // bucket b starts.
    uint16_t BucketStart[RampBuckets];
};

constexpr uint32_t SmallestPositiveFloatBits = 0x00000001u;
constexpr uint32_t LargestFloatBelowOneBits = 0x3F7FFFFFu;

inline float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline uint32_t RampChannelAt(uint32_t tBits, const RampColours& ramp, int k) {
    const long double t = FloatFromBits(tBits);
    return RampChannel(t, RampPower(t, ramp.Power64), ramp, k);
}

inline uint32_t RampPixel(long double t, const RampColours& ramp) {
    uint32_t channel[3] = {0, 0, 0};
    RampInto(t, ramp, channel);
    return PackChannels(channel);
}

void MakeRampSteps(const RampColours& ramp, RampSteps& steps) {
    // Positive floats are ordered like their bit patterns: for each level of
    // each channel, search those for the first t that reaches it.
    uint32_t stepBits[3 * 256];
    int stepCount = 0;
    for (int k = 0; k < 3; ++k) {
        const uint32_t base = RampChannelAt(SmallestPositiveFloatBits, ramp, k);
        const uint32_t top = RampChannelAt(LargestFloatBelowOneBits, ramp, k);
        uint32_t from = SmallestPositiveFloatBits;
        for (uint32_t level = base + 1; level <= top; ++level) {
            uint32_t lo = from, hi = LargestFloatBelowOneBits;
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo) / 2;
                if (RampChannelAt(mid, ramp, k) >= level) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            stepBits[stepCount++] = lo;
            from = lo;
        }
    }
    std::sort(stepBits, stepBits + stepCount);
    stepCount = static_cast<int>(std::unique(stepBits, stepBits + stepCount) - stepBits);
    steps.Step[0] = -INFINITY;
    steps.Pixel[0] = RampPixel(FloatFromBits(SmallestPositiveFloatBits), ramp);
    for (int j = 0; j < stepCount; ++j) {
        steps.Step[j + 1] = FloatFromBits(stepBits[j]);
        steps.Pixel[j + 1] = RampPixel(steps.Step[j + 1], ramp);
    }
    steps.Step[stepCount + 1] = INFINITY;
    uint16_t j = 0;
    for (int b = 0; b < RampBuckets; ++b) {
        const float bound = static_cast<float>(b) / RampBuckets;
        while (steps.Step[j + 1] <= bound) ++j;
        steps.BucketStart[b] = j;
    }
}

// The ramp's pixel for 0 < t < 1, from the steps.
inline uint32_t RampStepsPixel(float t, const RampSteps& steps) {
    // t x 4096 is exact and lies in 0..4095.999: the truncation is the bucket.
    uint32_t j = steps.BucketStart[static_cast<int>(t * static_cast<float>(RampBuckets))];
    while (t >= steps.Step[j + 1]) ++j;
    return steps.Pixel[j];
}

// Channel-wise largest of two pixels: the lights of a cell are not added.
inline uint32_t ChannelMax(uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(
        _mm_max_epu8(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)))));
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

LightStateRecord LightState = {
    {StartLights[0], StartLights[1], StartLights[2]},
    0,
    {StartSpotLight[0], StartSpotLight[1], StartSpotLight[2], StartSpotLight[3]},
    {StartLightDirection[0], StartLightDirection[1], StartLightDirection[2], StartLightDirection[3]},
    {},
};

int16_t Random(int16_t low, int16_t high) {
    const uint32_t advanced = (static_cast<uint32_t>(LightState.RandomState) + 0x9248u) & 0xFFFFu;
    LightState.RandomState = static_cast<uint16_t>((advanced >> 3) | (advanced << 13));
    const uint32_t range = static_cast<uint32_t>(high - low) & 0xFFFFu;
    const uint32_t product = range * LightState.RandomState;
    // Taken modulo 65536 and read as signed, as the 16-bit register holds it.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(low) + (product >> 16)));
}

void SeedRandom() {
    if (!LightState.GivenSeed.Given) {
        LightState.RandomState = static_cast<uint16_t>(PlatformTimeStamp() & 0xFFFFu);
        return;
    }
    // Seeding with the seed every time would give the same lights at every
    // press of Tab; going on from the state keeps them changing, and the
    // same presses give the same lights in every run.
    if (!LightState.GivenSeed.Taken) {
        LightState.RandomState = LightState.GivenSeed.Seed;
        LightState.GivenSeed.Taken = true;
    }
}

void SetRandomSeed(uint16_t seed) { LightState.GivenSeed = RandomSeedRecord{true, false, seed}; }

void NormalizeLights() {
    for (LightSource& light : LightState.Lights) {
        Vec3 d = {light.Direction[0], light.Direction[1], light.Direction[2]};
        VecNormalize(d);
        light.Direction[0] = d.x;
        light.Direction[1] = d.y;
        light.Direction[2] = d.z;
    }
}

void RandomizeLights() {
    SeedRandom();
    for (LightSource& light : LightState.Lights) {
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
    uint32_t channel[3] = {0, 0, 0};
    RampInto(t, MakeRampColours(light), channel);
    return PackChannels(channel);
}

void BuildLightTable() {
    RampSteps steps[3];  // about 43 KB, made once per table
    for (int l = 0; l < 3; ++l) {
        MakeRampSteps(MakeRampColours(LightState.Lights[l]), steps[l]);
    }
    for (int r = 0; r < MapSize; ++r) {
        const float v = static_cast<float>(r - 256) / 256.0f;
        uint32_t* row = Maps.LightTable + r * MapSize;
        for (int c = 0; c < MapSize; ++c) {
            const float u = static_cast<float>(c - 256) / 256.0f;
            // The viewer's half of the unit sphere above (u, v); outside the
            // disc the absolute value continues it instead of leaving a hole.
            const float w = -std::sqrt(std::fabs(u * u + v * v - 1.0f));
            uint32_t colour = 0;
            for (int l = 0; l < 3; ++l) {
                const float* d = LightState.Lights[l].Direction;
                const float t = (d[0] * u + d[1] * v) + d[2] * w;
                // Strictly inside: a light straight along the normal does not count.
                if (t > 0.0f && t < 1.0f) {
                    colour = ChannelMax(colour, RampStepsPixel(t, steps[l]));
                }
            }
            row[c] = colour;
        }
    }
    LightTableWritten();
}

void BuildEnvTable() {
    // A light's colour in a cell depends only on n = a^2 + b^2 of the cell's
    // rounded offset (a, b) from its spot: one colour per n and light. The
    // square root is correctly rounded, so d >= 256 and t = 0 hold exactly
    // from n = 65536 on.
    constexpr int32_t FadedDistance = SpotReach * SpotReach;
    RampSteps steps;
    std::vector<uint32_t> spotColours(3 * static_cast<size_t>(FadedDistance));
    uint32_t fadedColour[3];
    for (int l = 0; l < 3; ++l) {
        const RampColours ramp = MakeRampColours(LightState.Lights[l]);
        MakeRampSteps(ramp, steps);
        const uint32_t fullColour = RampPixel(1.0L, ramp);
        fadedColour[l] = RampPixel(0.0L, ramp);
        uint32_t* colours = spotColours.data() + static_cast<size_t>(l) * FadedDistance;
        for (int32_t n = 0; n < FadedDistance; ++n) {
            const float d = std::sqrt(static_cast<float>(n));
            const float t = (256.0f - d) * SpotGain / 256.0f;
            // Full strength within about 12.2 cells, none from 256 on.
            colours[n] = t >= 1.0f ? fullColour : (t <= 0.0f ? fadedColour[l] : RampStepsPixel(t, steps));
        }
    }
    // The rounded offsets of column c and row r from each spot.
    int32_t columnOffset[3][MapSize];
    int32_t rowOffset[3][MapSize];
    bool columnInside[3][MapSize];
    bool rowInside[3][MapSize];
    for (int l = 0; l < 3; ++l) {
        const float spotX = LightState.Lights[l].Direction[0] * 256.0f;
        const float spotY = LightState.Lights[l].Direction[1] * 256.0f;
        for (int i = 0; i < MapSize; ++i) {
            const float centred = static_cast<float>(i - 256);
            columnInside[l][i] = SpotOffset(centred - spotX, columnOffset[l][i]);
            rowInside[l][i] = SpotOffset(centred - spotY, rowOffset[l][i]);
        }
    }
    for (int r = 0; r < MapSize; ++r) {
        uint32_t* row = Maps.EnvTable + r * MapSize;
        for (int c = 0; c < MapSize; ++c) {
            uint32_t colour = 0;
            for (int l = 0; l < 3; ++l) {
                // A light whose spot lies more than 256 cells away in x or y is skipped.
                if (!columnInside[l][c] || !rowInside[l][r]) {
                    continue;
                }
                const int32_t a = columnOffset[l][c];
                const int32_t b = rowOffset[l][r];
                const int32_t n = a * a + b * b;
                const uint32_t spot =
                    n < FadedDistance ? spotColours[static_cast<size_t>(l) * FadedDistance + n] : fadedColour[l];
                colour = ChannelMax(colour, spot);
            }
            row[c] = colour | 0xFF000000u;
        }
    }
    EnvTableWritten();
}

void NormalizeLightDirection() {
    float* d = LightState.LightDirection;
    const float lengthSquared = (d[0] * d[0] + d[1] * d[1]) + (d[2] * d[2] + d[3] * d[3]);
    const float r = ReciprocalSqrtEstimate(lengthSquared);
    for (int k = 0; k < 4; ++k) {
        d[k] *= r;
    }
}

void RandomizeSpotLight() {
    SeedRandom();
    LightState.SpotLight[0] = static_cast<float>(Random(-1000, 1000));
    LightState.SpotLight[1] = static_cast<float>(Random(-1000, 1000));
    LightState.LightDirection[0] = static_cast<float>(static_cast<long double>(Random(0, 255)) / 255);
    LightState.LightDirection[1] = static_cast<float>(static_cast<long double>(Random(0, 255)) / 255);
}

void ResetLights() {
    std::memcpy(LightState.Lights, StartLights, sizeof(LightState.Lights));
    std::memcpy(LightState.SpotLight, StartSpotLight, sizeof(LightState.SpotLight));
    std::memcpy(LightState.LightDirection, StartLightDirection, sizeof(LightState.LightDirection));
    LightState.RandomState = 0;
    LightState.GivenSeed.Taken = false;
}

void ForgetRandomSeed() { LightState.GivenSeed = RandomSeedRecord{}; }

}  // namespace quorvane
