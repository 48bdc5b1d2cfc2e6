#include "maps/BumpMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "mesh/Buffers.h"
#include "panel/ButtonTable.h"

using namespace quorvane;

namespace {

void SetBumps(uint8_t state) {
    ResetPanelButtons();
    Buttons.PanelButtons[ButtonBumps].State = state;  // 0 "rand", 1 "tex"
}

uint8_t Highest() { return *std::max_element(Maps.BumpMap, Maps.BumpMap + MapElements); }

}  // namespace

TEST(BumpMap, WhiteTextureGivesFullHeightEverywhere) {
    SetBumps(1);
    MakeWhiteTexture();
    BuildBumpMap(ButtonState(ButtonBumps));
    EXPECT_EQ(*std::min_element(Maps.BumpMap, Maps.BumpMap + MapElements), 255);
}

TEST(BumpMap, StripeHeightsFollowTheBrightness) {
    SetBumps(1);
    MakeStripeTexture();
    FillBumpHeights(ButtonState(ButtonBumps));
    EXPECT_EQ(Maps.BumpMap[0], 255);          // white
    EXPECT_EQ(Maps.BumpMap[16], 85);          // red 255 only
    EXPECT_EQ(Maps.BumpMap[MapElements - 1], 85);
    Maps.TextureImage[5] = 0xAB0A1402;  // the top byte is not brightness: (2 + 20 + 10) / 3
    TextureImageWritten();
    FillBumpHeights(ButtonState(ButtonBumps));
    EXPECT_EQ(Maps.BumpMap[5], 10);
    // Smoothed, the stripes soften: the first column of a row feels the
    // red last column of the row above.
    BuildBumpMap(ButtonState(ButtonBumps));
    EXPECT_LT(Maps.BumpMap[MapSize], 255);
    EXPECT_GT(Maps.BumpMap[16], 85);
}

TEST(BumpMap, UniformMapStaysUniform) {
    for (uint8_t level : {0, 77, 255}) {
        std::memset(Maps.BumpMap, level, MapElements);
        BumpMapWritten();
        for (int pass = 0; pass < 4; ++pass) SmoothBumpMap();
        EXPECT_EQ(*std::min_element(Maps.BumpMap, Maps.BumpMap + MapElements), level);
        EXPECT_EQ(Highest(), level);
    }
}

TEST(BumpMap, SmoothingWorksInPlaceAndWrapsBothWays) {
    // One spike in the last entry; a pass visits the indices in order and
    // reads the values already replaced left and above.
    std::memset(Maps.BumpMap, 0, MapElements);
    Maps.BumpMap[MapElements - 1] = 200;
    BumpMapWritten();
    SmoothBumpMap();
    EXPECT_EQ(Maps.BumpMap[0], 50);                     // left of entry 0 is the last entry
    EXPECT_EQ(Maps.BumpMap[1], 12);                     // from the new entry 0
    EXPECT_EQ(Maps.BumpMap[MapSize - 1], 50);           // above row 0 is row 511
    EXPECT_EQ(Maps.BumpMap[MapElements - MapSize - 1], 50);  // above the spike
    EXPECT_EQ(Maps.BumpMap[MapElements - MapSize], 25);      // below row 511 is the new row 0
    EXPECT_EQ(Maps.BumpMap[MapElements - 2], 50);
    EXPECT_EQ(Maps.BumpMap[MapElements - 1], 50);            // its own 200 takes no part
}

TEST(BumpMap, RandomHeightsContinueTheGeneratorAndStayBelow255) {
    SetBumps(0);
    ResetLights();
    FillBumpHeights(ButtonState(ButtonBumps));
    const uint8_t first[5] = {18, 52, 88, 124, 129};
    EXPECT_EQ(std::memcmp(Maps.BumpMap, first, 5), 0);
    EXPECT_LE(Highest(), 254);
    // No reseeding: the next map goes on from where the first one left off.
    static uint8_t previous[MapElements];
    std::memcpy(previous, Maps.BumpMap, MapElements);
    FillBumpHeights(ButtonState(ButtonBumps));
    EXPECT_NE(std::memcmp(previous, Maps.BumpMap, MapElements), 0);
    BuildBumpMap(ButtonState(ButtonBumps));
    EXPECT_LE(Highest(), 254);
}
