/*
 * Calls each function that writes one of the maps and checks the version numbers around the call.
 * A copy of the shared MapVersions is taken before each writer, the writer's own count must have
 * grown, and the other three must be as they were. The writers run in table order on the same
 * global maps, so each starts from what the one before it left.
 */
#include "mesh/Buffers.h"

#include <gtest/gtest.h>

#include <vector>

#include "maps/BumpMap.h"
#include "maps/Lighting.h"
#include "maps/Textures.h"
#include "mesh/ObjectFiles.h"
#include "panel/ButtonTable.h"

using namespace quorvane;

namespace {

bool operator==(const MapVersionNumbers& a, const MapVersionNumbers& b) {
    return a.Texture == b.Texture && a.Light == b.Light && a.Env == b.Env && a.Bump == b.Bump;
}

}  // namespace

// The tables built from the maps are kept while the maps keep their
// versions: every writer of a map counts its version up, and only its own.
TEST(MapVersions, EveryWriterCountsUpTheMapItWrites) {
    // Static so that the ConvertRawTexture lambda can use it without a capture: only a lambda
    // without captures converts to the plain function pointer in Case.
    static const std::vector<uint8_t> raw(MapElements * 3, 0x40);
    struct Case {
        const char* writer;
        void (*write)();
        uint64_t MapVersionNumbers::*map;
    };
    const Case cases[] = {
        {"MakeStripeTexture", MakeStripeTexture, &MapVersionNumbers::Texture},
        {"MakeXorTexture", MakeXorTexture, &MapVersionNumbers::Texture},
        {"MakeWhiteTexture", MakeWhiteTexture, &MapVersionNumbers::Texture},
        {"ScrollTexture", [] { ScrollTexture(3, -2); }, &MapVersionNumbers::Texture},
        {"ConvertRawTexture", [] { ConvertRawTexture(raw.data()); }, &MapVersionNumbers::Texture},
        {"FillBumpHeights", [] { FillBumpHeights(ButtonState(ButtonBumps)); }, &MapVersionNumbers::Bump},
        {"SmoothBumpMap", SmoothBumpMap, &MapVersionNumbers::Bump},
        {"BuildBumpMap", [] { BuildBumpMap(ButtonState(ButtonBumps)); }, &MapVersionNumbers::Bump},
        {"BuildLightTable", BuildLightTable, &MapVersionNumbers::Light},
        {"BuildEnvTable", BuildEnvTable, &MapVersionNumbers::Env},
    };
    for (const Case& c : cases) {
        MapVersionNumbers expected = MapVersions;
        c.write();
        EXPECT_GT(MapVersions.*c.map, expected.*c.map) << c.writer;
        // Taking over the one count that may change lets a single comparison cover the other
        // three.
        expected.*c.map = MapVersions.*c.map;
        EXPECT_TRUE(MapVersions == expected) << c.writer << " counted up another map";
    }
}
