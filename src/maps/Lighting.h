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

extern LightSource Lights[3];
extern uint16_t RandomState;
extern float SpotLight[4];       // (-500, -500, -900, 0) at start
extern float LightDirection[4];  // (0.5, 0.5, 1, 0) before normalising

// Advances RandomState; a value from low to high - 1 (for low < high).
int16_t Random(int16_t low, int16_t high);
// RandomState = low 16 bits of the time-stamp counter.
void SeedRandom();
void NormalizeLights();
void RandomizeLights();
void BuildLightTable();
void BuildEnvTable();
// The colour of one light at intensity t (0..1), as a pixel.
uint32_t ColourRamp(long double t, const LightSource& light);
void NormalizeLightDirection();
void RandomizeSpotLight();
// Seeds and places the eight random start points of the profile.
void RandomProfilePoints();
// Puts lights, spot light, light direction and RandomState back to their start values.
void ResetLights();

}  // namespace quorvane
