/*
 * Pins down how three coloured lights become two lookup tables, one shaded like a sphere and one
 * made of round spots, and how random draws refill the lights, the spot position and the profile
 * points. ColourRamp turns a strength t from 0 to 1 into a pixel, and both builders keep the
 * largest value per channel over the lights. Expected values come from hand-worked cells, stored
 * hashes and a second evaluation written out below. Lights, tables and generator state are globals
 * that outlive a test, so a test that relies on certain values calls ResetLights or writes them
 * before it builds.
 */
#include "maps/Lighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "mesh/Buffers.h"
#include "modelling/ProfilePanel.h"
#include "maths/VecMath.h"

using namespace quorvane;

namespace {

// Rows come first, and cell (256, 256) is the centre of a table, where both offsets from the
// middle are 0.
uint32_t Cell(const uint32_t* table, int row, int column) { return table[row * MapSize + column]; }

// Blue sits in the lowest byte. Nothing is masked, so each argument must stay within 0 to 255: a
// blue of 256 would turn into a green of 1.
uint32_t Pixel(uint32_t blue, uint32_t green, uint32_t red) { return blue | green << 8 | red << 16; }

// Compares the three colour bytes separately, because a plain max of two pixels would be decided
// by red alone. 0x0A0050 and 0x071400 give 0x0A1450. The top byte is dropped, so callers that
// expect 0xFF there must add it.
uint32_t ChannelMaxOf(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        result |= std::max((a >> shift) & 255u, (b >> shift) & 255u) << shift;
    }
    return result;
}

// The default select value 5 gives the 8th power in the ramp, and 255 gives the 64th, as the power
// cases below show.
LightSource Light(float x, float y, float z, LightChannels low, LightChannels mid, LightChannels high,
                  uint16_t powerSelect = 5) {
    // The struct is filled by position and holds mid before low, unlike the parameters. All three
    // colours have the same type, so a swap here would still compile and would only show up as
    // wrong pixels.
    return {{x, y, z}, mid, low, high, powerSelect};
}

}  // namespace

TEST(Lighting, RandomSequenceFromStateZero) {
    ResetLights();
    // Each value follows from its state as 255 * state >> 16: 0x1249 is 4681, and 255 * 4681 /
    // 65536 = 18.2, which gives 18.
    const uint16_t states[] = {0x1249, 0x3492, 0x58DB, 0x7D64, 0x81F5};
    const int16_t values[] = {18, 52, 88, 124, 129};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Random(0, 255), values[i]) << i;
        EXPECT_EQ(LightState.RandomState, states[i]) << i;
    }
}

TEST(Lighting, RandomStaysWithinItsBoundsFromEveryState) {
    struct Case {
        int16_t low, high;
    };
    // The upper bound is exclusive, so Case{1, 2} can only yield 1, and a negative lower bound has
    // to survive the 16-bit scaling.
    for (Case c : {Case{0, 255}, Case{-1000, 1000}, Case{220, 255}, Case{1, 2}, Case{0, 399}}) {
        int lowest = 32767, highest = -32768;
        // The state has 16 bits, so this loop covers every one the generator can be in. Demanding
        // that both ends are reached also catches a range that is too narrow.
        for (uint32_t state = 0; state < 65536; ++state) {
            LightState.RandomState = static_cast<uint16_t>(state);
            const int value = Random(c.low, c.high);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        EXPECT_EQ(lowest, c.low);
        EXPECT_EQ(highest, c.high - 1);
    }
}

TEST(Lighting, ColourRampEndsPowersAndTiesToEven) {
    const LightSource start0 = Light(0, 0, -1, {{15, 99, 17, 0}}, {{51, 71, 11, 0}}, {{255, 255, 5, 0}});
    // At t = 1 the ramp gives the high colour unchanged.
    EXPECT_EQ(ColourRamp(1, start0), Pixel(255, 255, 5));
    // Blue is 15 * 255 / (15 + 51 + 255) = 11.9, green 99 * 255 / 425 = 59.4 and red 17 * 5 / 33 =
    // 2.6, which round to 12, 59 and 3.
    EXPECT_EQ(ColourRamp(0, start0), Pixel(12, 59, 3));  // L H / (L + M + H)
    // Power term alone: 0.9^8 x 255 = 109.8, 0.9^64 x 255 = 0.3.
    const LightSource power = Light(0, 0, 0, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{255, 255, 255, 0}});
    EXPECT_EQ(ColourRamp(0.9L, power), Pixel(110, 110, 110));
    LightSource power64 = power;
    power64.PowerSelect = 255;
    EXPECT_EQ(ColourRamp(0.9L, power64), 0u);
    // At t = 0 the channels are 0.5, 1.5 and 2.5 exactly.
    const LightSource ties = Light(0, 0, 0, {{1, 3, 5, 0}}, {{0, 0, 0, 0}}, {{1, 3, 5, 0}});
    // Rounding halves upwards would give 1, 2, 3 here, and truncating would give 0, 1, 2, so this
    // one pixel tells the rounding modes apart.
    EXPECT_EQ(ColourRamp(0, ties), Pixel(0, 2, 2));
    // A wild t or a light without colours gives 0, never an undefined conversion.
    EXPECT_EQ(ColourRamp(NAN, start0), 0u);
    // With all colours 0 the divisor L + M + H is 0 too, so this covers the division as well as
    // the conversion.
    EXPECT_EQ(ColourRamp(0.5L, Light(0, 0, 0, {}, {}, {})), 0u);
}

TEST(Lighting, EnvTableOfTheStartLights) {
    ResetLights();
    NormalizeLights();
    // Must follow NormalizeLights, since x and y of a direction place the centre of the spot in
    // the table.
    BuildEnvTable();
    // Light 0 at full strength, red from light 2.
    EXPECT_EQ(Cell(Maps.EnvTable, 256, 256), 0xFF000000u | Pixel(255, 255, 55));
    // Light 0 at t = 0, light 2 skipped.
    EXPECT_EQ(Cell(Maps.EnvTable, 0, 0), 0xFF000000u | Pixel(12, 59, 3));
}

TEST(Lighting, EnvTableIsEmptyFarFromEverySpot) {
    const LightSource corner = Light(0.9f, 0.9f, 0, {{9, 9, 9, 0}}, {{9, 9, 9, 0}}, {{200, 200, 200, 0}});
    LightState.Lights[0] = LightState.Lights[1] = LightState.Lights[2] = corner;
    BuildEnvTable();
    // The spot centre lies 0.9 * 256 = 230.4 cells right of and below the middle. Column 0 is then
    // about 486 cells away, beyond the limit of 256, so the light is skipped and not even its t =
    // 0 colour appears.
    EXPECT_EQ(Cell(Maps.EnvTable, 0, 0), 0xFF000000u);
    EXPECT_EQ(Cell(Maps.EnvTable, 511, 0), 0xFF000000u);
    // 486 - 256 - 230.4 = -0.4 rounds to 0, so this cell counts as the exact centre and shows the
    // full high colour.
    EXPECT_EQ(Cell(Maps.EnvTable, 486, 486), 0xFF000000u | Pixel(200, 200, 200));  // the spot's centre
}

TEST(Lighting, LightsCombineByTheLargestChannelNotTheSum) {
    // Spots at the centre, cell (0, 0) at t = 0, where a channel is L H / (L + M + H).
    LightState.Lights[0] = Light(0, 0, -1, {{200, 40, 0, 0}}, {{0, 0, 0, 0}}, {{200, 40, 1, 0}});
    LightState.Lights[1] = Light(0, 0, -1, {{100, 160, 0, 0}}, {{0, 0, 0, 0}}, {{100, 160, 1, 0}});
    // The high value of 1 keeps the divisor nonzero while the low value of 0 makes the result 0,
    // so this light adds nothing to cell (0, 0).
    LightState.Lights[2] = Light(0, 0, -1, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{1, 1, 1, 0}});
    EXPECT_EQ(ColourRamp(0, LightState.Lights[0]), Pixel(100, 20, 0));
    EXPECT_EQ(ColourRamp(0, LightState.Lights[1]), Pixel(50, 80, 0));
    BuildEnvTable();
    // Blue comes from light 0 and green from light 1. Adding the lights would give 150 and 100
    // instead.
    EXPECT_EQ(Cell(Maps.EnvTable, 0, 0), 0xFF000000u | Pixel(100, 80, 0));
}

TEST(Lighting, LightTableCountsOnlyStrictlyBetweenZeroAndOne) {
    // All three straight at the viewer: at the centre t is exactly 1.
    ResetLights();
    LightState.Lights[1] = LightState.Lights[2] = LightState.Lights[0];
    BuildLightTable();
    BuildEnvTable();
    EXPECT_EQ(Cell(Maps.LightTable, 256, 256), 0u);
    EXPECT_EQ(Cell(Maps.EnvTable, 256, 256), 0xFF000000u | Pixel(255, 255, 5));  // limited to 1, counts
    // One column right of the centre u is 1/256, so t is the square root of 1 - 1/65536, just
    // below 1, and the light counts again.
    EXPECT_EQ(Cell(Maps.LightTable, 256, 257), ColourRamp(std::sqrt(1.0f - 1.0f / 65536), LightState.Lights[0]));
    // Facing away from the viewer, t < 0 everywhere inside the disc.
    LightState.Lights[0].Direction[2] = LightState.Lights[1].Direction[2] = LightState.Lights[2].Direction[2] = 1;
    BuildLightTable();
    EXPECT_EQ(Cell(Maps.LightTable, 256, 256), 0u);
    EXPECT_EQ(Cell(Maps.LightTable, 100, 300), 0u);
}

TEST(Lighting, LightTableShadesTheStartSphere) {
    ResetLights();
    NormalizeLights();
    BuildLightTable();
    // Top byte 0 everywhere; light 0 near the centre dominates blue and green.
    uint32_t top = 0;
    // Collecting the top bytes with OR lets a single check cover the whole table.
    for (uint32_t pixel : Maps.LightTable) top |= pixel & 0xFF000000u;
    EXPECT_EQ(top, 0u);
    // Two columns off the centre, because light 0 points straight at the viewer and at (256, 256)
    // its t is exactly 1, which this table leaves out.
    const uint32_t nearCentre = Cell(Maps.LightTable, 256, 258);
    EXPECT_EQ(nearCentre & 0xFFFFu, 0xFFFFu);
}

TEST(Lighting, TablesSurviveLightsWithoutDirection) {
    ResetLights();
    // Comparisons with a NaN are false, so a range check alone may let such a light through.
    // ColourRamp giving 0 for a NaN is what keeps its cells empty.
    LightState.Lights[0].Direction[0] = NAN;
    LightState.Lights[1].Direction[0] = INFINITY;
    LightState.Lights[1].Direction[1] = -1e30f;
    LightState.Lights[2].Direction[0] = LightState.Lights[2].Direction[1] = LightState.Lights[2].Direction[2] = 0;
    Vec3 zero = {0, 0, 0};
    VecNormalize(zero);  // what a light of zero length becomes
    LightState.Lights[2].Direction[0] = zero.x;
    LightState.Lights[2].Direction[1] = zero.y;
    LightState.Lights[2].Direction[2] = zero.z;
    BuildLightTable();
    BuildEnvTable();
    // The centre is the telling cell: a light with direction (0, 0, 0) would have its spot exactly
    // here at full strength.
    EXPECT_EQ(Cell(Maps.EnvTable, 256, 256), 0xFF000000u);
    EXPECT_EQ(Cell(Maps.LightTable, 256, 256), 0u);
}

TEST(Lighting, NormalizeLightsAndLightDirection) {
    ResetLights();
    NormalizeLights();
    // The expected numbers are 1 / sqrt(6) and 2 / sqrt(6). The tolerance leaves room for an
    // approximate square root.
    EXPECT_NEAR(LightState.Lights[1].Direction[0], -0.408248f, 1e-4f);
    EXPECT_NEAR(LightState.Lights[2].Direction[2], -0.816497f, 1e-4f);
    EXPECT_EQ(LightState.Lights[0].Direction[2], -1.0f);
    NormalizeLightDirection();
    EXPECT_NEAR(LightState.LightDirection[0], 0.408248f, 1e-4f);
    EXPECT_NEAR(LightState.LightDirection[2], 0.816497f, 1e-4f);
    EXPECT_EQ(LightState.LightDirection[3], 0.0f);
}

TEST(Lighting, RandomizeLightsDrawsInOrderWithinTheRanges) {
    for (int round = 0; round < 20; ++round) {
        ResetLights();
        // The fourth mid channel and the power select are not drawn. These marker values prove
        // that RandomizeLights leaves them alone.
        LightState.Lights[1].MidColour.Channel[3] = 77;
        LightState.Lights[2].PowerSelect = 255;
        RandomizeLights();
        // Saved before the search below, which overwrites RandomState with every seed it tries.
        const uint16_t endState = LightState.RandomState;
        for (const LightSource& light : LightState.Lights) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_GE(light.HighColour.Channel[k], 220);
                EXPECT_LE(light.HighColour.Channel[k], 254);
            }
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(light.MidColour.Channel[k], 100);
                // Each mid value is drawn below its own high value and each low value below its
                // mid value. The minimums 220, 100 and 1 keep those ranges from ever being empty.
                EXPECT_LT(light.MidColour.Channel[k], light.HighColour.Channel[k]);
                EXPECT_GE(light.LowColour.Channel[k], 1);
                EXPECT_LT(light.LowColour.Channel[k], light.MidColour.Channel[k]);
                // The limits follow from the exclusive upper bounds: (799 - 400) / 400 = 0.9975
                // for x and y, and -999 / 500 = -1.998 for z, which never points away from the
                // viewer.
                EXPECT_GE(light.Direction[k], k == 2 ? -1.998f : -1.0f);
                EXPECT_LE(light.Direction[k], k == 2 ? 0.0f : 0.9975f);
            }
        }
        EXPECT_EQ(LightState.Lights[1].MidColour.Channel[3], 77);
        EXPECT_EQ(LightState.Lights[2].PowerSelect, 255);
        // Some seed replays every draw in the documented order.
        bool replayed = false;
        // The test assumes no particular start state. It tries all 65536 and needs one that
        // reproduces every value and also ends in the same state, so an additional draw at the end
        // would be noticed.
        for (uint32_t seed = 0; seed < 65536 && !replayed; ++seed) {
            LightState.RandomState = static_cast<uint16_t>(seed);
            bool same = true;
            for (const LightSource& light : LightState.Lights) {
                // Once a value differs, the && skips the remaining draws. That leaves the state
                // out of step, but this seed is already lost.
                same = same && light.Direction[0] == static_cast<float>((Random(0, 800) - 400) / 400.0L);
                same = same && light.Direction[1] == static_cast<float>((Random(0, 800) - 400) / 400.0L);
                same = same && light.Direction[2] == static_cast<float>(-Random(0, 1000) / 500.0L);
                for (int k = 0; k < 4; ++k) same = same && light.HighColour.Channel[k] == Random(220, 255);
                for (int k = 0; k < 3; ++k)
                    same = same && light.MidColour.Channel[k] == Random(100, light.HighColour.Channel[k]);
                for (int k = 0; k < 3; ++k)
                    same = same && light.LowColour.Channel[k] == Random(1, light.MidColour.Channel[k]);
                if (!same) break;
            }
            replayed = same && LightState.RandomState == endState;
        }
        EXPECT_TRUE(replayed);
    }
    ResetLights();
    EXPECT_EQ(LightState.Lights[2].LowColour.Channel[0], 70);
    EXPECT_EQ(LightState.Lights[1].Direction[2], -1.0f);
    EXPECT_EQ(LightState.RandomState, 0);
}

TEST(Lighting, RandomizeSpotLightMovesTheSpotAndTurnsTheDirection) {
    for (int round = 0; round < 20; ++round) {
        ResetLights();
        RandomizeSpotLight();
        NormalizeLightDirection();
        for (int k = 0; k < 2; ++k) {
            // The coordinates are whole numbers from -1000 to 999, stored as floats.
            EXPECT_EQ(LightState.SpotLight[k], std::floor(LightState.SpotLight[k]));
            EXPECT_GE(LightState.SpotLight[k], -1000.0f);
            EXPECT_LE(LightState.SpotLight[k], 999.0f);
        }
        EXPECT_EQ(LightState.SpotLight[2], -900.0f);
        const float* d = LightState.LightDirection;
        // This checks the squared length, which doubles a relative error: a length off by 1.5 /
        // 4096 shows up as about 3 / 4096.
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f, 3.0f / 4096);
        // The spot stays at z = -900 while the direction has a positive z, so the two have
        // opposite signs.
        EXPECT_GT(d[2], 0.0f);
        EXPECT_EQ(d[3], 0.0f);
    }
}

TEST(Lighting, RandomProfilePointsLieInsideThePanel) {
    for (int round = 0; round < 20; ++round) {
        RandomProfilePoints();
        for (const ProfilePoint& p : ProfileState.ProfilePoints) {
            EXPECT_LE(p.x, 398);
            EXPECT_LE(p.y, 398);
        }
    }
    // The draws run x then y, point by point.
    const uint16_t endState = LightState.RandomState;
    bool replayed = false;
    for (uint32_t seed = 0; seed < 65536 && !replayed; ++seed) {
        LightState.RandomState = static_cast<uint16_t>(seed);
        bool same = true;
        for (const ProfilePoint& p : ProfileState.ProfilePoints) {
            // && evaluates from left to right, so x is drawn before y. Swapping the two
            // comparisons would test a different order.
            same = same && p.x == Random(0, 399) && p.y == Random(0, 399);
        }
        replayed = same && LightState.RandomState == endState;
    }
    EXPECT_TRUE(replayed);
}

namespace {

// FNV-1a over the pixels of a table.
uint64_t TableHash(const uint32_t* table) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < MapElements; ++i) {
        // Feeding the bytes lowest first through shifts makes the hash independent of the byte
        // order of the machine.
        for (int shift = 0; shift < 32; shift += 8) {
            hash = (hash ^ ((table[i] >> shift) & 255u)) * 0x100000001b3ull;
        }
    }
    return hash;
}

}  // namespace

// A single changed pixel alters a hash but does not say where. The cell-by-cell comparison in the
// next test helps to tell a wrong table from a deliberate change that needs new hashes.
TEST(Lighting, TablesMatchTheirGoldenHashes) {
    // The start lights, and a set drawn from state 1234 with light 1 at the power 64.
    ResetLights();
    NormalizeLights();
    BuildLightTable();
    BuildEnvTable();
    const uint64_t startLight = TableHash(Maps.LightTable), startEnv = TableHash(Maps.EnvTable);
    // Writing the state directly fixes the draws that follow. Their order matters: moving or
    // adding a Random call changes the lights and with them both drawn hashes.
    LightState.RandomState = 1234;
    for (LightSource& light : LightState.Lights) {
        for (float& d : light.Direction) d = static_cast<float>(Random(-1000, 1000)) / 1000.0f;
        for (int k = 0; k < 3; ++k) {
            light.HighColour.Channel[k] = static_cast<uint16_t>(Random(150, 255));
            // Drawn independently of the high colour, so a mid value may exceed it, which
            // RandomizeLights never produces.
            light.MidColour.Channel[k] = static_cast<uint16_t>(Random(0, 200));
            light.LowColour.Channel[k] = static_cast<uint16_t>(Random(0, 100));
        }
    }
    LightState.Lights[1].PowerSelect = 255;
    NormalizeLights();
    BuildLightTable();
    BuildEnvTable();
    const uint64_t drawnLight = TableHash(Maps.LightTable), drawnEnv = TableHash(Maps.EnvTable);
    EXPECT_EQ(startLight, 0xa04ca6e366df1026ull);
    EXPECT_EQ(startEnv, 0x2857ba5057a7807full);
    EXPECT_EQ(drawnLight, 0x2dee858e8748791aull);
    EXPECT_EQ(drawnEnv, 0x5a81187efc23690dull);
}

TEST(Lighting, TablesEqualTheRampEvaluatedInEveryCell) {
    // The tables look the ramp up from its steps; here it is evaluated
    // directly for every cell, for lights of ordinary, wide and odd colours.
    std::mt19937 random(99);
    // The directions are deliberately not normalised. Components up to 1.1 push t beyond 1 and
    // spot centres past the edge of the table.
    std::uniform_real_distribution<float> direction(-1.1f, 1.1f);
    for (int set = 0; set < 3; ++set) {
        for (LightSource& light : LightState.Lights) {
            for (float& d : light.Direction) d = direction(random);
            for (int k = 0; k < 3; ++k) {
                // Set 1 uses the full 16-bit range for colours, and set 2 limits the low colour to
                // 0 or 1.
                const uint32_t limit = set == 1 ? 65536 : 256;
                light.HighColour.Channel[k] = static_cast<uint16_t>(random() % limit);
                light.MidColour.Channel[k] = static_cast<uint16_t>(random() % limit);
                light.LowColour.Channel[k] = static_cast<uint16_t>(random() % (set == 2 ? 2 : limit));
            }
            light.PowerSelect = random() % 2 == 0 ? 255 : 5;
        }
        BuildLightTable();
        BuildEnvTable();
        int wrongLight = 0, wrongEnv = 0;
        for (int r = 0; r < MapSize; ++r) {
            for (int c = 0; c < MapSize; ++c) {
                const float u = static_cast<float>(c - 256) / 256, v = static_cast<float>(r - 256) / 256;
                // Outside the disc u * u + v * v exceeds 1, and fabs keeps the root real. In cell
                // (0, 0) the sum is 2, so w is -1, the same as at the centre.
                const float w = -std::sqrt(std::fabs(u * u + v * v - 1));
                uint32_t light = 0, env = 0;
                for (const LightSource& l : LightState.Lights) {
                    // Cells are compared exactly, so the grouping and the float type matter:
                    // adding in another order can change the last bit of t and tip a channel to
                    // its neighbour.
                    const float t = (l.Direction[0] * u + l.Direction[1] * v) + l.Direction[2] * w;
                    if (t > 0 && t < 1) light = ChannelMaxOf(light, ColourRamp(t, l));
                    const float a = std::nearbyint(static_cast<float>(c - 256) - l.Direction[0] * 256);
                    const float b = std::nearbyint(static_cast<float>(r - 256) - l.Direction[1] * 256);
                    // An offset of exactly 256 still counts. The limit is a square, so its corners
                    // lie outside the spot's circle but still receive the t = 0 colour.
                    if (std::fabs(a) > 256 || std::fabs(b) > 256) continue;
                    // The factor 1.05 makes a small plateau: up to 12 cells from the centre the
                    // value is at least 1 and is clamped, for instance 244 * 1.05 / 256 = 1.0008.
                    // From 256 cells on it is 0 or less.
                    const float spot = (256 - std::sqrt(a * a + b * b)) * 1.05f / 256;
                    env = ChannelMaxOf(env, ColourRamp(std::clamp(spot, 0.0f, 1.0f), l));
                }
                wrongLight += Cell(Maps.LightTable, r, c) != light;
                wrongEnv += Cell(Maps.EnvTable, r, c) != (env | 0xFF000000u);
            }
        }
        EXPECT_EQ(wrongLight, 0) << set;
        EXPECT_EQ(wrongEnv, 0) << set;
    }
}

// With a seed the first seeding takes it and later ones go on from the state,
// so that every source draws on one sequence: the same calls give the same
// values in every run, and successive random lights still differ.
TEST(Lighting, AGivenSeedStartsOneSequenceThatEveryRandomSourceDrawsOn) {
    SetRandomSeed(0);
    ResetLights();
    RandomProfilePoints();  // seeds with 0: the states 0x1249, 0x3492, ...
    // The product is taken before the shift: 399 * 4681 >> 16 is 28, and y becomes 399 * 13458 >>
    // 16 = 81.
    EXPECT_EQ(ProfileState.ProfilePoints[0].x, 399 * 0x1249 >> 16);
    EXPECT_EQ(ProfileState.ProfilePoints[0].y, 399 * 0x3492 >> 16);
    LightState.RandomState = 0x4321;
    SeedRandom();
    EXPECT_EQ(LightState.RandomState, 0x4321) << "a later seeding leaves the state as it stands";

    // Replays a whole run from one seed. ResetLights sets the state to 0 but must not discard the
    // seed given just before, which the first seeding still has to take.
    const auto session = [](uint16_t seed) {
        SetRandomSeed(seed);
        ResetLights();
        std::vector<int> drawn;
        RandomProfilePoints();
        for (const ProfilePoint& p : ProfileState.ProfilePoints) drawn.insert(drawn.end(), {p.x, p.y});
        // Each press appends six numbers, two for each light, after the sixteen from the profile
        // points. The offsets 16, 22 and 28 in the last check depend on this layout.
        for (int press = 0; press < 2; ++press) {
            RandomizeLights();
            for (const LightSource& light : LightState.Lights) {
                drawn.push_back(light.HighColour.Channel[0]);
                drawn.push_back(static_cast<int>(light.Direction[0] * 400));
            }
        }
        RandomizeSpotLight();
        drawn.insert(drawn.end(), {static_cast<int>(LightState.SpotLight[0]), static_cast<int>(LightState.SpotLight[1])});
        return drawn;
    };
    const std::vector<int> first = session(1234);
    // Repeating the seed must restart the sequence, so SetRandomSeed has to take effect again even
    // after earlier seedings.
    EXPECT_EQ(session(1234), first);
    EXPECT_NE(session(1235), first);
    // The two presses of Tab gave different lights.
    EXPECT_NE(std::vector<int>(first.begin() + 16, first.begin() + 22),
              std::vector<int>(first.begin() + 22, first.begin() + 28));
}
