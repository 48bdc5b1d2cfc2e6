// The three coloured lights, the lighting and environment tables built from
// them, the spot light of draw mode 0, and the pseudo-random generator.
#pragma once
#include <cstdint>

namespace quorvane {

// Four unsigned 16-bit channels: blue, green, red, fourth (unused).
struct LightChannels {
    uint16_t Channel[4];
};

struct LightSource {
    float Direction[3];
    LightChannels MidColour;   // weight of the linear term of the ramp
    LightChannels LowColour;   // constant term
    LightChannels HighColour;  // weight of the power term, colour at full light
    uint16_t PowerSelect;      // 255 selects the power 64, anything else 8
};

// The seed of SetRandomSeed, and whether a seeding has taken it yet.
struct RandomSeedRecord {
    bool Given = false;
    bool Taken = false;
    uint16_t Seed = 0;
};

// The lights' state (the start values are in Lighting.cpp).
struct LightStateRecord {
    LightSource Lights[3];
    uint16_t RandomState;
    float SpotLight[4];       // (-500, -500, -900, 0) at start
    float LightDirection[4];  // (0.5, 0.5, 1, 0) before normalising
    RandomSeedRecord GivenSeed;
};
extern LightStateRecord LightState;

// Advances RandomState; a value from low to high - 1 (for low < high).
int16_t Random(int16_t low, int16_t high);
// RandomState = low 16 bits of the time-stamp counter; after SetRandomSeed,
// the seed at the first call and the state as it stands at every later one.
void SeedRandom();
// Makes the session repeatable (--seed): the first SeedRandom takes seed in
// place of the time-stamp counter and later ones do not seed again, so that
// every random source draws on one sequence that starts from seed.
void SetRandomSeed(uint16_t seed);
// VecNormalize on the Direction of each light.
void NormalizeLights();
// Seeds, then per light: direction x, y in -1..0.9975 and z in -1.998..0,
// HighColour channels 220..254, MidColour 100..high - 1, LowColour 1..mid - 1.
void RandomizeLights();
// LightTable from Lights: per cell the channel-wise largest ramp colour of
// the lights with 0 < t < 1 over the sphere point of the cell; top byte 0.
void BuildLightTable();
// EnvTable from Lights: a soft spot per light around (x, y) x 256 from the
// centre, channel-wise largest; top byte 0xFF.
void BuildEnvTable();
// The colour of one light at intensity t (0..1), as a pixel (blue, green,
// red); each channel rounded to nearest even and kept within 0..255, a
// non-number giving 0.
uint32_t ColourRamp(long double t, const LightSource& light);
// All four components of LightDirection scaled to unit length.
void NormalizeLightDirection();
// Seeds, then SpotLight x, y = Random(-1000, 1000) and LightDirection x, y =
// Random(0, 255) / 255; NormalizeLightDirection is the caller's next step.
void RandomizeSpotLight();
// Puts lights, spot light, light direction and RandomState back to their
// start values; a seed given by SetRandomSeed is taken again by the next
// SeedRandom.
void ResetLights();

// Takes back SetRandomSeed: the next SeedRandom reads the time-stamp counter
// again, as in a session without a seed.
void ForgetRandomSeed();

}  // namespace quorvane
