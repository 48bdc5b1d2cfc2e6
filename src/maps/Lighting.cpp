// Placeholder: replaced by the lights and tables.
#include "maps/Lighting.h"
namespace quorvane {
LightSource Lights[3] = {};
uint16_t RandomState = 0;
float SpotLight[4] = {-500, -500, -900, 0};
float LightDirection[4] = {0.5f, 0.5f, 1.0f, 0};
int16_t Random(int16_t low, int16_t) { return low; }
void SeedRandom() {}
void NormalizeLights() {}
void RandomizeLights() {}
void BuildLightTable() {}
void BuildEnvTable() {}
uint32_t ColourRamp(long double, const LightSource&) { return 0; }
void NormalizeLightDirection() {}
void RandomizeSpotLight() {}
void RandomProfilePoints() {}
void ResetLights() {}
}  // namespace quorvane
