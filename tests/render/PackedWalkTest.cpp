// The fast fillers (the walk of ScanConvert.h on four and eight lanes and the
// four- and eight-wide pixel loops) against their scalar twins (the same walk
// on single lanes and the pixel-by-pixel loops): random triangles and random
// runs must leave the same pixels and depths in every family.
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "render/BumpSamples.h"
#include "render/FillBump.h"
#include "render/FillBumpTextured.h"
#include "render/FillDoubleTexture.h"
#include "render/FillFlat.h"
#include "render/FillGouraud.h"
#include "render/FillGouraudTextured.h"
#include "render/FillTextured.h"
#include "render/FillRows.h"
#include "render/PixelLoops.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// Random values of every kind the fillers see: corners inside, near and far
// outside the area (the 16-bit extremes included), depths over the whole
// 16-bit range or bunched so that faces cross, colours, and table
// coordinates inside the table or (where nothing checks them) outside.
struct Randoms {
    std::mt19937 random{11};
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    int16_t X() {
        switch (Pick(0, 9)) {
            case 0: return int16_t(Pick(-32768, 32767));
            case 1: return int16_t(Pick(-3000, 3000));
            case 2: return Pick(0, 1) ? int16_t(-32768) : int16_t(32767);
            default: return int16_t(Pick(-40, Layout.RenderWidth + 40));
        }
    }
    int16_t Y() {
        switch (Pick(0, 9)) {
            case 0: return int16_t(Pick(-32768, 32767));
            case 1: return int16_t(Pick(-3000, 3000));
            default: return int16_t(Pick(-30, Layout.RenderHeight + 30));
        }
    }
    int16_t Z() { return Pick(0, 3) == 0 ? int16_t(Pick(-32768, 32767)) : int16_t(Pick(-60, 60)); }
    int16_t Colour() { return Pick(0, 7) == 0 ? int16_t(Pick(-300, 600)) : int16_t(Pick(0, 255)); }
    int16_t Coordinate() { return Pick(0, 7) == 0 ? int16_t(Pick(-2000, 2000)) : int16_t(Pick(0, 512)); }
    int16_t TableCoordinate() { return Pick(0, 30) == 0 ? int16_t(Pick(-5, 520)) : int16_t(Pick(0, 511)); }
    RenderBand Band() {
        const int split = Pick(0, Layout.RenderHeight);
        switch (Pick(0, 2)) {
            case 0: return {0, Layout.RenderHeight};
            case 1: return {0, split};
            default: return {split, Layout.RenderHeight};
        }
    }
};

// A triangle as a failure names it: the fields of its three corners in
// their order, and the band.
template <typename Corner>
std::string Triangle(const Corner& a, const Corner& b, const Corner& c, RenderBand band) {
    static_assert(sizeof(Corner) % sizeof(int16_t) == 0 && alignof(Corner) == alignof(int16_t));
    std::ostringstream out;
    out << "corners";
    for (const Corner* corner : {&a, &b, &c}) {
        int16_t fields[sizeof(Corner) / sizeof(int16_t)];
        std::memcpy(fields, corner, sizeof(fields));
        out << " {";
        for (size_t k = 0; k < std::size(fields); ++k) {
            out << (k == 0 ? "" : ", ") << fields[k];
        }
        out << "}";
    }
    out << " band " << band.bandTop << ".." << band.bandBottom;
    return out.str();
}

// Success when the fast fill's area equals the twin's; otherwise the first
// differing element: x, y, both values and what was drawn.
::testing::AssertionResult SameArea(const char* what, const std::vector<uint32_t>& fast,
                                    const std::vector<uint32_t>& twin, const std::string& drawn) {
    for (size_t i = 0; i < fast.size(); ++i) {
        if (fast[i] != twin[i]) {
            return ::testing::AssertionFailure()
                   << what << " differ first at x " << i % Layout.RenderWidth << ", y " << i / Layout.RenderWidth << ": fast 0x"
                   << std::hex << fast[i] << ", twin 0x" << twin[i] << std::dec << "; " << drawn;
        }
    }
    return ::testing::AssertionSuccess();
}

class PackedWalkTest : public RenderArea {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateRenderBuffers(400 + 150, 100 + 70));  // 150 x 70
        ResetPanelButtons();
        std::mt19937 tables(5);
        for (int i = 0; i < MapElements; ++i) {
            Maps.TextureImage[i] = tables();
            Maps.EnvTable[i] = tables();
            Maps.BumpMap[i] = uint8_t(tables());
        }
        AllMapsWritten();
    }
    // The tables as the process starts them, for the tests that follow in
    // the same process.
    void TearDown() override {
        ResetMaps();
        std::fill(std::begin(BumpTables.BumpSlopes), std::end(BumpTables.BumpSlopes), 0u);
        std::fill(std::begin(BumpTables.BumpSlopeTexels), std::end(BumpTables.BumpSlopeTexels), uint64_t{0});
    }
    // Compare with the four-wide loops, then (where the processor has AVX2)
    // with the eight-wide ones.
    void CompareBothLoops(const std::function<std::string(Randoms&, bool fast)>& fill) {
        const bool chosen = Avx2PixelLoops();
        for (const bool wide : {false, true}) {
            if (wide && !ProcessorHasAvx2()) {
                continue;
            }
            SCOPED_TRACE(wide ? "eight-wide loops" : "four-wide loops");
            UseAvx2PixelLoops(wide);
            Compare(fill);
        }
        UseAvx2PixelLoops(chosen);
    }
    // Draws the same random triangles with fill(fast) and fill(scalar) from
    // the same start and compares pixels and depths after each triangle.
    void Compare(const std::function<std::string(Randoms&, bool fast)>& fill) {
        const uint32_t pixels = Pixels();
        for (int round = 0; round < 40; ++round) {
            std::mt19937 start(round);
            for (uint32_t i = 0; i < pixels; ++i) {
                Layout.FrameBuffer[i] = start();
                Layout.DepthBuffer[i] = uint32_t(int32_t(start() % 50000) - 25000) * 256u;
            }
            for (int face = 0; face < 60; ++face) {
                const std::vector<uint32_t> frameBefore(Layout.FrameBuffer, Layout.FrameBuffer + pixels);
                const std::vector<uint32_t> depthBefore(Layout.DepthBuffer, Layout.DepthBuffer + pixels);
                Randoms a, b;
                a.random.seed(round * 1000 + face);
                b.random.seed(round * 1000 + face);
                const std::string drawn = fill(a, true);
                const std::vector<uint32_t> frameFast(Layout.FrameBuffer, Layout.FrameBuffer + pixels);
                const std::vector<uint32_t> depthFast(Layout.DepthBuffer, Layout.DepthBuffer + pixels);
                std::copy(frameBefore.begin(), frameBefore.end(), Layout.FrameBuffer);
                std::copy(depthBefore.begin(), depthBefore.end(), Layout.DepthBuffer);
                fill(b, false);
                const std::string at = "round " + std::to_string(round) + " face " + std::to_string(face) + ", " + drawn;
                ASSERT_TRUE(SameArea("pixels", frameFast, std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + pixels), at));
                ASSERT_TRUE(SameArea("depths", depthFast, std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + pixels), at));
            }
        }
    }
};

TEST_F(PackedWalkTest, FlatFillerEqualsItsTwin) {
    CompareBothLoops([](Randoms& r, bool fast) {
        const FlatCorner a{r.X(), r.Y(), r.Z()}, b{r.X(), r.Y(), r.Z()}, c{r.X(), r.Y(), r.Z()};
        const uint32_t colour = r.random();
        const RenderBand band = r.Band();
        fast ? FillTriangleFlat(a, b, c, colour, band) : FillTriangleFlatScalar(a, b, c, colour, band);
        return Triangle(a, b, c, band);
    });
}

TEST_F(PackedWalkTest, GouraudFillerEqualsItsTwin) {
    CompareBothLoops([](Randoms& r, bool fast) {
        const auto corner = [&] { return GouraudCorner{r.X(), r.Y(), r.Z(), r.Colour(), r.Colour(), r.Colour()}; };
        const GouraudCorner a = corner(), b = corner(), c = corner();
        const RenderBand band = r.Band();
        fast ? FillTriangleGouraud(a, b, c, band) : FillTriangleGouraudScalar(a, b, c, band);
        return Triangle(a, b, c, band);
    });
}

TEST_F(PackedWalkTest, TexturedFillerEqualsItsTwin) {
    CompareBothLoops([](Randoms& r, bool fast) {
        const auto corner = [&] {
            return TexturedCorner{r.X(), r.Y(), r.Z(), r.TableCoordinate(), r.TableCoordinate()};
        };
        const TexturedCorner a = corner(), b = corner(), c = corner();
        const RenderBand band = r.Band();
        fast ? FillTriangleTextured(a, b, c, Maps.EnvTable, band) : FillTriangleTexturedScalar(a, b, c, Maps.EnvTable, band);
        return Triangle(a, b, c, band);
    });
}

TEST_F(PackedWalkTest, GouraudTexturedFillerEqualsItsTwin) {
    CompareBothLoops([](Randoms& r, bool fast) {
        const auto corner = [&] {
            return GouraudTexturedCorner{r.X(),      r.Y(),      r.Z(),          r.Colour(),
                                         r.Colour(), r.Colour(), r.Coordinate(), r.Coordinate()};
        };
        const GouraudTexturedCorner a = corner(), b = corner(), c = corner();
        const RenderBand band = r.Band();
        fast ? FillTriangleGouraudTextured(a, b, c, Maps.TextureImage, band)
             : FillTriangleGouraudTexturedScalar(a, b, c, Maps.TextureImage, band);
        return Triangle(a, b, c, band);
    });
}

TEST_F(PackedWalkTest, SlopedBumpFillersEqualTheirTwins) {
    // Every element's slopes as BumpEnvIndex forms them, the wrap round the
    // map at its first and last rows and elements included.
    BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
    constexpr uint32_t Wrap = MapElements - 1;
    for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
        const int gx = int(Maps.BumpMap[(i - 1) & Wrap]) - int(Maps.BumpMap[(i + 1) & Wrap]);
        const int gy = int(Maps.BumpMap[(i - 512) & Wrap]) - int(Maps.BumpMap[(i + 512) & Wrap]);
        ASSERT_EQ(int16_t(BumpTables.BumpSlopes[i] & 0xFFFF), gx) << i;
        ASSERT_EQ(int16_t(BumpTables.BumpSlopes[i] >> 16), gy) << i;
    }
    // Built in two halves as the band workers build it, the second from an
    // odd start.
    BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, 0, 1001);
    BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, 1001, MapElements);
    for (uint32_t i = 0; i < uint32_t(MapElements); ++i) {
        ASSERT_EQ(BumpTables.BumpSlopeTexels[i], uint64_t{BumpTables.BumpSlopes[i]} | uint64_t{Maps.TextureImage[i]} << 32) << i;
    }
    CompareBothLoops([](Randoms& r, bool fast) {
        const auto corner = [&] {
            return BumpCorner{r.X(), r.Y(), r.Z(), r.Coordinate(), r.Coordinate(), r.Coordinate(), r.Coordinate()};
        };
        const BumpCorner a = corner(), b = corner(), c = corner();
        const RenderBand band = r.Band();
        fast ? FillTriangleBumpSloped(a, b, c, BumpTables.BumpSlopes, Maps.EnvTable, band)
             : FillTriangleBumpScalar(a, b, c, Maps.BumpMap, Maps.EnvTable, band);
        return Triangle(a, b, c, band);
    });
    // The texture coordinates twice, as the dispatcher passes them (the
    // filler then reads the texture at the bump position).
    CompareBothLoops([](Randoms& r, bool fast) {
        const auto corner = [&] {
            const int16_t u = r.Coordinate(), v = r.Coordinate();
            return BumpTexturedCorner{r.X(), r.Y(), r.Z(), u, v, r.Coordinate(), r.Coordinate(), u, v};
        };
        const BumpTexturedCorner a = corner(), b = corner(), c = corner();
        const RenderBand band = r.Band();
        fast ? FillTriangleBumpTexturedJoined(a, b, c, BumpTables.BumpSlopeTexels, Maps.EnvTable, band)
             : FillTriangleBumpTexturedScalar(a, b, c, Maps.BumpMap, Maps.EnvTable, Maps.TextureImage, band);
        return Triangle(a, b, c, band);
    });
}

// The sampled fills of modes 4, 7 and 8 with their shading, against the
// scalar twins drawing face by face: batches of random faces that overlap,
// shaded once or several times in a batch, from random pixels and depths.
TEST_F(PackedWalkTest, SampledBumpFillsEqualTheirTwins) {
    if (!ProcessorHasAvx2()) {
        GTEST_SKIP() << "the sampled fills run on the eight-pixel loops only";
    }
    BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
    BuildBumpSlopeTexels(BumpTables.BumpSlopes, Maps.TextureImage, 0, MapElements);
    BuildEnvByColumn(Maps.EnvTable, 0, MapSize);
    const uint32_t pixels = Pixels();
    const auto shade = [](int mode) {
        const RenderBand area{0, Layout.RenderHeight};
        mode == 4   ? ShadeBumpSamples(area, BumpTables.BumpSlopes, BumpTables.EnvByColumn)
        : mode == 7 ? ShadeDoubleTextureSamples(area, Maps.EnvTable, Maps.TextureImage)
                    : ShadeBumpTexturedSamples(area, BumpTables.BumpSlopeTexels, BumpTables.EnvByColumn);
    };
    // One batch from the start of round, sampled or by the twin: the frame
    // and the depths it leaves.
    const auto batch = [&](int mode, int round, bool sampled) {
        std::mt19937 start(round);
        for (uint32_t i = 0; i < pixels; ++i) {
            Layout.FrameBuffer[i] = start();
            Layout.DepthBuffer[i] = uint32_t(int32_t(start() % 50000) - 25000) * 256u;
        }
        Randoms r;
        r.random.seed(round);
        // Now and then a coordinate at a 16-bit extreme, far outside the tables.
        const auto coordinate = [&] {
            return r.Pick(0, 15) == 0 ? int16_t(r.Pick(0, 1) ? -32768 : 32767) : r.Coordinate();
        };
        const auto corner = [&] {
            return BumpCorner{r.X(), r.Y(), r.Z(), coordinate(), coordinate(), coordinate(), coordinate()};
        };
        const auto twice = [](const BumpCorner& p) {
            return BumpTexturedCorner{p.x, p.y, p.z, p.ut, p.vt, p.ue, p.ve, p.ut, p.vt};
        };
        for (int face = 0; face < 40; ++face) {
            const BumpCorner a = corner(), b = corner(), c = corner();
            const RenderBand band = r.Band();
            const bool shadeNow = r.Pick(0, 9) == 0;
            if (!sampled) {
                mode == 4   ? FillTriangleBumpScalar(a, b, c, Maps.BumpMap, Maps.EnvTable, band)
                : mode == 7 ? FillTriangleDoubleTextureScalar(a, b, c, Maps.EnvTable, Maps.TextureImage, band)
                            : FillTriangleBumpTexturedScalar(twice(a), twice(b), twice(c), Maps.BumpMap, Maps.EnvTable,
                                                             Maps.TextureImage, band);
                continue;
            }
            mode == 4   ? FillTriangleBumpSamples(a, b, c, band)
            : mode == 7 ? FillTriangleDoubleTextureSamples(a, b, c, band)
                        : FillTriangleBumpTexturedSamples(a, b, c, band);
            if (shadeNow) {
                shade(mode);
            }
        }
        if (sampled) {
            shade(mode);
        }
        return std::make_pair(std::vector<uint32_t>(Layout.FrameBuffer, Layout.FrameBuffer + pixels),
                              std::vector<uint32_t>(Layout.DepthBuffer, Layout.DepthBuffer + pixels));
    };
    for (const int mode : {4, 7, 8}) {
        for (int round = 0; round < 30; ++round) {
            const auto twin = batch(mode, round, false);
            const auto sampled = batch(mode, round, true);
            const std::string drawn = "mode " + std::to_string(mode) + " round " + std::to_string(round);
            ASSERT_TRUE(SameArea("pixels", sampled.first, twin.first, drawn));
            ASSERT_TRUE(SameArea("depths", sampled.second, twin.second, drawn));
        }
    }
}

// A sample left from long ago is never shaded again: a pixel sampled once,
// then set by hand (as a frame's clear would), keeps its value while its row
// goes through every generation and starts again from the first, under faces
// that cover it but lie behind.
TEST_F(PackedWalkTest, OldSamplesStayOldWhenTheGenerationsStartAgain) {
    if (!ProcessorHasAvx2()) {
        GTEST_SKIP() << "the sampled fills run on the eight-pixel loops only";
    }
    BuildBumpSlopes(Maps.BumpMap, 0, MapElements);
    const RenderBand area{0, Layout.RenderHeight};
    // Rows 10..19 from column 0 to 60 at depth z.
    const auto face = [&](int16_t z) {
        const BumpCorner a{0, 10, z, 100, 100, 200, 200};
        const BumpCorner b{60, 10, z, 300, 100, 300, 200};
        const BumpCorner c{0, 20, z, 100, 300, 200, 300};
        FillTriangleBumpSamples(a, b, c, area);
        ShadeBumpSamples(area, BumpTables.BumpSlopes, Maps.EnvTable);
    };
    FillWords(Layout.DepthBuffer, Pixels(), DepthClearInteger);
    face(100);
    ASSERT_NE(Pixel(50, 10), 0u);
    constexpr uint32_t Marker = 0xFEEDF00D;
    Pixel(50, 10) = Marker;
    for (uint32_t frame = 0; frame < SampleTagCount + 5; ++frame) {
        face(200);
        ASSERT_EQ(Pixel(50, 10), Marker) << "frame " << frame;
    }
}

TEST_F(PackedWalkTest, DoubleTextureFillerEqualsItsTwin) {
    Compare([](Randoms& r, bool fast) {
        const auto corner = [&] {
            return BumpCorner{r.X(), r.Y(), r.Z(), r.Coordinate(), r.Coordinate(), r.Coordinate(), r.Coordinate()};
        };
        const BumpCorner a = corner(), b = corner(), c = corner();
        const RenderBand band = r.Band();
        fast ? FillTriangleDoubleTexture(a, b, c, Maps.EnvTable, Maps.TextureImage, band)
             : FillTriangleDoubleTextureScalar(a, b, c, Maps.EnvTable, Maps.TextureImage, band);
        return Triangle(a, b, c, band);
    });
}

// The pixel loops alone, on random runs over random stored depths: steps of
// every size (a wrap-around included), coordinates that leave the tables.
TEST_F(PackedWalkTest, FourWideRunsEqualTheScalarRuns) {
    std::mt19937 random(3);
    const auto pick = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    const auto value = [&] { return pick(0, 9) == 0 ? int32_t(random()) : pick(-600 * 256, 600 * 256); };
    const auto step = [&] { return pick(0, 9) == 0 ? int32_t(random()) : pick(-3000, 3000); };
    for (int trial = 0; trial < 4000; ++trial) {
        const int n = pick(0, 41);
        // Room to the end of the row: the whole buffer, or none past the run.
        const int room = trial % 2 == 0 ? 44 : n;
        std::vector<int32_t> depthsA(44);
        std::vector<uint32_t> pixelsA(44);
        for (int k = 0; k < 44; ++k) {
            depthsA[k] = pick(-5000 * 256, 5000 * 256);
            pixelsA[k] = random();
        }
        int32_t a[7], s[7];
        for (int k = 0; k < 7; ++k) {
            a[k] = value();
            s[k] = step();
        }
        a[0] = pick(-5000 * 256, 5000 * 256);
        const __m128i colour = _mm_setr_epi32(pick(-300 * 256, 600 * 256), pick(0, 255 * 256), pick(0, 255 * 256), 0);
        const __m128i colourStep = _mm_setr_epi32(step(), step(), step(), 0);
        // Success when the four-wide run leaves what the scalar one leaves;
        // otherwise the first pixel k of the run where they part.
        const auto check = [&](const char* name, auto&& run) -> ::testing::AssertionResult {
            std::vector<int32_t> depthsB = depthsA, depthsC = depthsA;
            std::vector<uint32_t> pixelsB = pixelsA, pixelsC = pixelsA;
            run(pixelsB.data(), depthsB.data(), true);
            run(pixelsC.data(), depthsC.data(), false);
            for (int k = 0; k < 44; ++k) {
                if (depthsB[k] != depthsC[k] || pixelsB[k] != pixelsC[k]) {
                    return ::testing::AssertionFailure()
                           << name << " trial " << trial << " (" << n << " pixels, room " << room << ") pixel " << k
                           << ": fast depth " << depthsB[k] << " colour 0x" << std::hex << pixelsB[k]
                           << ", twin depth " << std::dec << depthsC[k] << " colour 0x" << std::hex << pixelsC[k];
                }
            }
            return ::testing::AssertionSuccess();
        };
        ASSERT_TRUE(check("Gouraud", [&](uint32_t* p, int32_t* d, bool fast) {
            fast ? GouraudRun(p, d, n, room, a[0], s[0], colour, colourStep)
                 : GouraudRunScalar(p, d, n, a[0], s[0], colour, colourStep);
        }));
        ASSERT_TRUE(check("Textured", [&](uint32_t* p, int32_t* d, bool fast) {
            fast ? TexturedRun(p, d, n, room, a[0], s[0], a[1], s[1], a[2], s[2], Maps.TextureImage)
                 : TexturedRunScalar(p, d, n, a[0], s[0], a[1], s[1], a[2], s[2], Maps.TextureImage);
        }));
        ASSERT_TRUE(check("GouraudTextured", [&](uint32_t* p, int32_t* d, bool fast) {
            fast ? GouraudTexturedRun(p, d, n, room, a[0], s[0], colour, colourStep, a[1], s[1], a[2], s[2], Maps.TextureImage)
                 : GouraudTexturedRunScalar(p, d, n, a[0], s[0], colour, colourStep, a[1], s[1], a[2], s[2],
                                            Maps.TextureImage);
        }));
        const int32_t bumpA[5] = {a[0], a[1], a[2], a[3], a[4]};
        const int32_t bumpS[5] = {s[0], s[1], s[2], s[3], s[4]};
        ASSERT_TRUE(check("DoubleTexture", [&](uint32_t* p, int32_t* d, bool fast) {
            fast ? DoubleTextureRun(p, d, n, room, bumpA, bumpS, Maps.EnvTable, Maps.TextureImage)
                 : DoubleTextureRunScalar(p, d, n, bumpA, bumpS, Maps.EnvTable, Maps.TextureImage);
        }));
    }
}

}  // namespace
