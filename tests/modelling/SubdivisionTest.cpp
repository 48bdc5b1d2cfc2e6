/*
 * Checks SubdivideMesh and DisplaceMesh, which change the global SceneMesh in place, by comparing
 * their results bit for bit with values worked out here. The fixtures set up the render buffers,
 * view matrix, split area and a small mesh; each test adjusts that shared state, runs the
 * operation and reads SceneMesh back. Subdivision starts from ScreenVertices, halves edges there
 * and maps the points back through the inverse view matrix, and ReferenceSubdivide repeats this
 * with a simple linear search as the yardstick. Displacement moves each vertex along its normal by
 * a step taken from its texel, unless that texel matches the key colour.
 */
#include "modelling/Subdivision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "modelling/MeshEditing.h"
#include "render/RenderFrame.h"

namespace quorvane {
namespace {

constexpr int W = 64;  // the render area of a 464 x 148 screen
constexpr int H = 48;
// MakeMesh puts this in every entry of SceneMesh.Vertices, so a test can tell whether
// SubdivideMesh wrote the vertices or left them as they were.
constexpr Vec3 Untouched = {100.0f, 200.0f, 300.0f};
const Mat3 Identity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
// With the half-open bounds of the split area this covers x from 7 up to but not including 57, and
// y from 7 up to but not including 41.
const AreaRecord StartArea = {{7, 7}, {W - 7, H - 7}};

// Rounding is relative to `base`, so swapping the arguments can change the last bit of the result.
// Pass the ends in the order the split uses, or the bitwise comparisons may fail.
Vec3 HalfWay(Vec3 base, Vec3 other) {
    return {base.x + (other.x - base.x) / 2, base.y + (other.y - base.y) / 2, base.z + (other.z - base.z) / 2};
}

// Stricter than comparing floats: 0 and -0 differ here, while a NaN equals another NaN with the
// same bits. The meshes with non-finite corners need the latter.
bool SameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

// Owns its data, so it stays valid when the global mesh arrays are replaced or freed.
struct MeshCopy {
    std::vector<Vec3> Vertices;
    std::vector<Face> Faces;
};

MeshCopy CurrentMesh() {
    MeshCopy copy;
    copy.Vertices.assign(SceneMesh.Vertices, SceneMesh.Vertices + SceneMesh.VertexCount);
    copy.Faces.assign(SceneMesh.Faces, SceneMesh.Faces + SceneMesh.FaceCount);
    return copy;
}

// The split as a plain search through the split edges, newest first.
MeshCopy ReferenceSubdivide(const std::vector<Vec3>& screen, const std::vector<Face>& faces) {
    const AreaRecord& area = MeshEdit.SubdivisionArea;
    // A coordinate is inside when it has reached exactly one of the two corners, which makes the
    // smaller bound inclusive, the larger exclusive and the order of the corners irrelevant. For
    // 10 and 20, 10 passes one test and 20 passes both. NaN passes neither and infinity passes
    // both, so they count as outside, and equal corners enclose nothing.
    auto inside = [&](Vec3 p) {
        return ((p.x >= area.AreaCorner1[0]) != (p.x >= area.AreaCorner2[0])) &&
               ((p.y >= area.AreaCorner1[1]) != (p.y >= area.AreaCorner2[1]));
    };
    struct Record {
        uint16_t First, Second, Midpoint;
    };
    std::vector<Record> edges;
    MeshCopy result;
    result.Vertices = screen;
    // Finds the edge in either direction, or appends its midpoint and records it. Because the
    // lookup comes first, an edge is recorded once, and the direction of its first use fixes how
    // the midpoint is rounded. An edge from a vertex to itself works too and yields one extra
    // point. Indices are 16 bits wide, so the result must stay below 65536 vertices.
    auto midpoint = [&](uint16_t p, uint16_t q, uint16_t base, uint16_t other) {
        for (size_t i = edges.size(); i-- > 0;) {
            if ((edges[i].First == p && edges[i].Second == q) || (edges[i].First == q && edges[i].Second == p)) {
                return edges[i].Midpoint;
            }
        }
        const auto m = static_cast<uint16_t>(result.Vertices.size());
        result.Vertices.push_back(HalfWay(result.Vertices[base], result.Vertices[other]));
        edges.push_back({p, q, m});
        return m;
    };
    for (const Face& face : faces) {
        const uint16_t a = face.Corner[0], b = face.Corner[1], c = face.Corner[2];
        // Only original corners are tested, and one inside is enough to split the face. A face
        // with none inside is copied with its indices unchanged.
        if (!inside(screen[a]) && !inside(screen[b]) && !inside(screen[c])) {
            result.Faces.push_back(face);
            continue;
        }
        // The order of these three calls sets the numbering of new vertices. The second one takes
        // c as its base although the edge is looked up as b to c, which matters for the last bit.
        const uint16_t ab = midpoint(a, b, a, b);
        const uint16_t bc = midpoint(b, c, c, b);
        const uint16_t ca = midpoint(c, a, c, a);
        // Three corner faces and the middle one, each listed in the same turning direction as a,
        // b, c, so the facing is preserved.
        result.Faces.push_back({{ca, a, ab}});
        result.Faces.push_back({{bc, ab, b}});
        result.Faces.push_back({{ca, ab, bc}});
        result.Faces.push_back({{bc, c, ca}});
    }
    // The mapping back comes after all splitting, so midpoints are halved in screen space and
    // originals and midpoints go through the same transform.
    const size_t n = result.Vertices.size();
    result.Vertices.resize(n + 2);  // room for four-float reads
    TransformVectors(result.Vertices.data(), result.Vertices.data(), static_cast<uint32_t>(n),
                     MatInverse3(RenderState.ViewMatrix));
    result.Vertices.resize(n);
    return result;
}

void ExpectSameMesh(const MeshCopy& expected) {
    // The counts are asserted first because the loops index both meshes by the expected sizes. A
    // failed assertion leaves only this helper, and the calling test carries on.
    ASSERT_EQ(SceneMesh.VertexCount, expected.Vertices.size());
    ASSERT_EQ(SceneMesh.FaceCount, expected.Faces.size());
    for (size_t i = 0; i < expected.Vertices.size(); ++i) {
        ASSERT_TRUE(SameBits(SceneMesh.Vertices[i], expected.Vertices[i])) << "vertex " << i;
    }
    for (size_t f = 0; f < expected.Faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(SceneMesh.Faces[f].Corner[k], expected.Faces[f].Corner[k]) << "face " << f;
        }
    }
}

class SubdivisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateRenderBuffers(464, 148));
        RenderState.ViewMatrix = Identity;
        MeshEdit.SubdivisionArea = StartArea;
    }
    void TearDown() override {
        // Cleared so that the flag cannot carry over into the next test's AllocateMesh. Tests that
        // loop have already freed their mesh, so FreeMesh must accept being called again.
        MeshStore.DerivedOnly = 0;
        FreeMesh();
    }
    // A mesh whose last frame left `screen` in ScreenVertices.
    static void MakeMesh(const std::vector<Vec3>& screen, const std::vector<Face>& faces) {
        // AllocateMesh takes no arguments, so the counts have to be in SceneMesh before the call.
        SceneMesh.VertexCount = static_cast<uint32_t>(screen.size());
        SceneMesh.FaceCount = static_cast<uint32_t>(faces.size());
        AllocateMesh();
        for (size_t i = 0; i < screen.size(); ++i) {
            SceneMesh.Vertices[i] = Untouched;
            SceneMesh.ScreenVertices[i] = screen[i];
        }
        std::copy(faces.begin(), faces.end(), SceneMesh.Faces);
    }
};

TEST_F(SubdivisionTest, StartValuesOfTheDisplacementSettings) {
    EXPECT_EQ(Displacement.DisplaceFactor, 5800);
    EXPECT_EQ(Displacement.TexKeyColour, 0x00FFFFFFu);
}

// Every face of a tetrahedron inside the area: each of the six edges gets one
// midpoint, shared by the two faces on it.
TEST_F(SubdivisionTest, TetrahedronInsideTheAreaGivesSixteenFacesAndTenVertices) {
    const std::vector<Vec3> screen = {{20, 10, 0}, {40, 10, 0}, {30, 36, 0}, {30, 20, -10}};
    const std::vector<Face> faces = {{{0, 1, 2}}, {{0, 3, 1}}, {{1, 3, 2}}, {{2, 3, 0}}};
    MakeMesh(screen, faces);
    SubdivideMesh();
    ASSERT_EQ(SceneMesh.FaceCount, 16);
    ASSERT_EQ(SceneMesh.VertexCount, 10);
    std::set<std::pair<int, int>> edges;
    for (int v = 4; v < 10; ++v) {
        int found = 0;
        for (int p = 0; p < 4; ++p) {
            for (int q = p + 1; q < 4; ++q) {
                // The plain average matches the split bit for bit because these small whole
                // coordinates halve exactly, whichever end is the base.
                const Vec3 m = {(screen[p].x + screen[q].x) / 2, (screen[p].y + screen[q].y) / 2,
                                (screen[p].z + screen[q].z) / 2};
                if (SameBits(SceneMesh.Vertices[v], m)) {
                    edges.insert({p, q});
                    ++found;
                }
            }
        }
        // One match per new vertex, together with six distinct pairs in the set, means no edge was
        // missed or given two midpoints.
        EXPECT_EQ(found, 1) << "vertex " << v;
    }
    EXPECT_EQ(edges.size(), 6u);
    for (int v = 0; v < 4; ++v) EXPECT_TRUE(SameBits(SceneMesh.Vertices[v], screen[v]));
    for (int f = 0; f < 16; ++f) {
        for (int k = 0; k < 3; ++k) EXPECT_LT(SceneMesh.Faces[f].Corner[k], 10);
    }

    // What the "do triang." action does next: new derived arrays only.
    const Vec3* vertices = SceneMesh.Vertices;
    const Face* newFaces = SceneMesh.Faces;
    MeshStore.DerivedOnly = 1;
    AllocateMesh();
    MeshStore.DerivedOnly = 0;
    EXPECT_EQ(SceneMesh.Vertices, vertices);
    EXPECT_EQ(SceneMesh.Faces, newFaces);
    // Index 9 is the last of the ten vertices, beyond the four entries these arrays were first
    // allocated for.
    SceneMesh.TexCoords[9] = {1, 2};
    SceneMesh.ScreenVertices[9] = {1, 2, 3};
}

TEST_F(SubdivisionTest, SingleFaceSplitsIntoFourInOrder) {
    // Fractional coordinates make rounding visible, so these values can reveal a midpoint computed
    // from the wrong end.
    const Vec3 a = {10.1f, 10.3f, 1.7f}, b = {30.7f, 12.9f, 2.3f}, c = {20.3f, 30.1f, -3.1f};
    MakeMesh({a, b, c}, {{{0, 1, 2}}});
    SubdivideMesh();
    ASSERT_EQ(SceneMesh.VertexCount, 6);
    ASSERT_EQ(SceneMesh.FaceCount, 4);
    EXPECT_TRUE(SameBits(SceneMesh.Vertices[3], HalfWay(a, b)));
    EXPECT_TRUE(SameBits(SceneMesh.Vertices[4], HalfWay(c, b)));
    EXPECT_TRUE(SameBits(SceneMesh.Vertices[5], HalfWay(c, a)));
    // Midpoints are numbered in order of creation: 3 on a-b, 4 on b-c, 5 on c-a.
    const uint16_t expected[4][3] = {{5, 0, 3}, {4, 3, 1}, {5, 3, 4}, {4, 2, 5}};
    for (int f = 0; f < 4; ++f) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(SceneMesh.Faces[f].Corner[k], expected[f][k]) << f << ", " << k;
    }
}

TEST_F(SubdivisionTest, CountsAboveSixteenThousandAreLeftAlone) {
    struct Case {
        uint32_t vertices, faces;
        bool split;
    } cases[] = {
        {3, 16000, true},
        {3, 16001, false},
        {16000, 1, true},
        {16001, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices, " << c.faces << " faces");
        std::vector<Vec3> screen(c.vertices, Vec3{20, 20, 0});
        screen[1] = {30, 20, 0};
        screen[2] = {25, 30, 0};
        // All faces are the same triangle inside the area, so only the counts decide. Its three
        // edges are shared by every copy, hence just three new vertices even for 16000 faces.
        MakeMesh(screen, std::vector<Face>(c.faces, Face{{0, 1, 2}}));
        const Face* oldFaces = SceneMesh.Faces;
        SubdivideMesh();
        if (c.split) {
            EXPECT_EQ(SceneMesh.VertexCount, c.vertices + 3);
            EXPECT_EQ(SceneMesh.FaceCount, 4 * c.faces);
            // The last face of each group of four is {bc, c, ca}, so its middle corner is the
            // original vertex 2.
            EXPECT_EQ(SceneMesh.Faces[4 * c.faces - 1].Corner[1], 2);
        } else {
            EXPECT_EQ(SceneMesh.VertexCount, c.vertices);
            EXPECT_EQ(SceneMesh.FaceCount, c.faces);
            EXPECT_EQ(SceneMesh.Faces, oldFaces);
            // Above the limit the vertices are not even mapped back from the screen, unlike when
            // the area merely misses the object.
            EXPECT_TRUE(SameBits(SceneMesh.Vertices[0], Untouched));
        }
        FreeMesh();
    }
}

// Corner k of face (0, 1, 2) at the point, the other two far outside.
TEST_F(SubdivisionTest, AreaIncludesTheSmallerBoundsAndExcludesTheLarger) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        AreaRecord area;
        Vec3 point;
        int corner;
        bool split;
    } cases[] = {
        {{{10, 10}, {20, 20}}, {15, 15, 0}, 0, true},
        {{{10, 10}, {20, 20}}, {10, 10, 0}, 0, true},
        {{{10, 10}, {20, 20}}, {20, 15, 0}, 0, false},
        {{{10, 10}, {20, 20}}, {15, 20, 0}, 0, false},
        {{{10, 10}, {20, 20}}, {9.99f, 15, 0}, 0, false},
        {{{10, 10}, {20, 20}}, {19.99f, 19.99f, 0}, 1, true},   // one corner is enough
        {{{10, 10}, {20, 20}}, {15, 15, 0}, 2, true},
        {{{20, 20}, {10, 10}}, {10, 10, 0}, 0, true},           // corners either way round
        {{{20, 20}, {10, 10}}, {20, 15, 0}, 0, false},
        {{{20, 10}, {10, 20}}, {10, 19, 0}, 0, true},
        {{{10, 10}, {10, 20}}, {10, 15, 0}, 0, false},          // equal x: empty
        {{{10, 10}, {20, 10}}, {15, 10, 0}, 0, false},          // equal y: empty
        {{{10, 10}, {20, 20}}, {nan, 15, 0}, 0, false},         // not finite on screen
        {{{10, 10}, {20, 20}}, {15, nan, 0}, 1, false},
        {{{10, 10}, {20, 20}}, {inf, 15, 0}, 0, false},
        {{{10, 10}, {20, 20}}, {-inf, -inf, 0}, 2, false},
        {{{20, 20}, {10, 10}}, {nan, nan, 0}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << c.point.x << ", " << c.point.y << " as corner " << c.corner
                                        << ", area " << c.area.AreaCorner1[0] << ", " << c.area.AreaCorner1[1]
                                        << " / " << c.area.AreaCorner2[0] << ", " << c.area.AreaCorner2[1]);
        MeshEdit.SubdivisionArea = c.area;
        std::vector<Vec3> screen(3, Vec3{-100, -100, 0});
        screen[c.corner] = c.point;
        MakeMesh(screen, {{{0, 1, 2}}});
        SubdivideMesh();
        EXPECT_EQ(SceneMesh.FaceCount, c.split ? 4 : 1);
        EXPECT_EQ(SceneMesh.VertexCount, c.split ? 6 : 3);
        FreeMesh();
    }
}

// Nothing is split; the vertices are the last frame's positions mapped back,
// which the refit of the action makes the object again.
TEST_F(SubdivisionTest, AreaAwayFromTheObjectChangesNoFace) {
    const std::vector<Vec3> screen = {{20, 10, 0}, {40, 10, 0}, {30, 36, 0}, {30, 20, -10}};
    const std::vector<Face> faces = {{{0, 1, 2}}, {{0, 3, 1}}, {{1, 3, 2}}, {{2, 3, 0}}};
    // The object reaches x = 40 and y = 36 at most, short of both lower bounds.
    MeshEdit.SubdivisionArea = {{45, 38}, {60, 46}};
    MakeMesh(screen, faces);
    SubdivideMesh();
    ExpectSameMesh({screen, faces});
}

// Random meshes with many shared, reversed and degenerate edges, some corners
// off screen or not finite: the keyed lookup of split edges gives exactly the
// midpoints, order and indices of the search through all split edges.
TEST_F(SubdivisionTest, EdgeLookupMatchesTheSearchThroughAllSplitEdges) {
    // A quarter turn about z combined with doubling, so using the matrix without inverting it
    // would show up in the vertices.
    RenderState.ViewMatrix = {{0, 2, 0, -2, 0, 0, 0, 0, 2}};
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> across(-10, W + 10), down(-10, H + 10), depth(-50, 50);
    const AreaRecord areas[] = {StartArea, {{30, 30}, {12, 8}}, {{20, 5}, {40, 40}}, {{0, 0}, {0, 0}}};
    for (const AreaRecord& area : areas) {
        MeshEdit.SubdivisionArea = area;
        // 43 vertices allow at most 903 edges plus 43 degenerate ones, far fewer than the 2100
        // sides of 700 faces, so repeats are plentiful and indices fit in 16 bits.
        std::vector<Vec3> screen(43);
        for (Vec3& p : screen) p = {across(random), down(random), depth(random)};
        screen[40].x = std::numeric_limits<float>::quiet_NaN();
        screen[41].y = std::numeric_limits<float>::infinity();
        std::vector<Face> faces(700);
        std::uniform_int_distribution<int> vertex(0, 42);
        for (Face& f : faces) {
            for (uint32_t& corner : f.Corner) corner = static_cast<uint32_t>(vertex(random));
        }
        const MeshCopy expected = ReferenceSubdivide(screen, faces);
        MakeMesh(screen, faces);
        SubdivideMesh();
        ExpectSameMesh(expected);
        FreeMesh();
    }
}

class DisplacementTest : public SubdivisionTest {
protected:
    void SetUp() override {
        SubdivisionTest::SetUp();
        std::fill(std::begin(Maps.TextureImage), std::end(Maps.TextureImage), 0xFFFFFFFFu);  // the "none" texture
        TextureImageWritten();
        const std::vector<Vec3> vertices = {{0, 0, 0}, {1, 2, 3}, {-0.5f, 0.25f, 0.125f}};
        MakeMesh(vertices, {});
        // MakeMesh filled the vertices with the placeholder, so the real positions are written
        // after it, and the snapshot is taken last.
        for (size_t i = 0; i < vertices.size(); ++i) SceneMesh.Vertices[i] = vertices[i];
        SceneMesh.VertexNormals[0] = {1, 0, 0};
        SceneMesh.VertexNormals[1] = {0, -0.6f, 0.8f};
        SceneMesh.VertexNormals[2] = {0.577f, 0.577f, -0.577f};
        SceneMesh.TexCoords[0] = {0, 0};
        SceneMesh.TexCoords[1] = {511, 3};
        SceneMesh.TexCoords[2] = {100, 511};
        Before = CurrentMesh();
    }
    // Every vertex moved along its normal by `step`.
    void ExpectMovedBy(float step, std::initializer_list<int> moved) {
        for (int i = 0; i < 3; ++i) {
            Vec3 expected = Before.Vertices[i];
            if (std::find(moved.begin(), moved.end(), i) != moved.end()) {
                const Vec3 n = SceneMesh.VertexNormals[i];
                expected = {expected.x + n.x * step, expected.y + n.y * step, expected.z + n.z * step};
            }
            EXPECT_TRUE(SameBits(SceneMesh.Vertices[i], expected)) << "vertex " << i;
        }
    }
    MeshCopy Before;
};

TEST_F(DisplacementTest, WhiteTextureWithTheWhiteKeyMovesNothing) {
    DisplaceMesh();
    ExpectMovedBy(0, {});
}

TEST_F(DisplacementTest, BlackKeyInflatesAlongTheNormalsByTheFactor) {
    Displacement.TexKeyColour = 0;
    DisplaceMesh();  // 5800 until "dsp factor" is first pressed
    // A white texel adds up to 3 * 255 = 765, giving a step of about 0.132 with 5800 and 0.051
    // with 15000.
    ExpectMovedBy(765.0f / 5800.0f, {0, 1, 2});
    // The second displacement starts from the already moved vertices, so the snapshot has to be
    // renewed.
    Before = CurrentMesh();
    Displacement.DisplaceFactor = 15000;
    DisplaceMesh();
    ExpectMovedBy(765.0f / 15000.0f, {0, 1, 2});
}

// The key is compared on the low 24 bits; the step is blue + green + red.
TEST_F(DisplacementTest, KeyColourAndBrightnessOfTheTexel) {
    Maps.TextureImage[0] = 0x12000000;            // black under another top byte
    // Texels are stored by row, so this is u = 511, v = 3, the coordinates of vertex 1. Its step
    // is (16 + 32 + 48) / 5800.
    Maps.TextureImage[3 * 512 + 511] = 0x00102030;
    Maps.TextureImage[511 * 512 + 100] = 0xFFFFFFFF;
    TextureImageWritten();
    Displacement.TexKeyColour = 0xAB000000;               // "blck" in the low 24 bits
    DisplaceMesh();
    const float step1 = float(0x10 + 0x20 + 0x30) / 5800.0f;
    EXPECT_TRUE(SameBits(SceneMesh.Vertices[0], Before.Vertices[0]));
    const Vec3 n1 = SceneMesh.VertexNormals[1];
    const Vec3 v1 = Before.Vertices[1];
    EXPECT_TRUE(SameBits(SceneMesh.Vertices[1], Vec3{v1.x + n1.x * step1, v1.y + n1.y * step1, v1.z + n1.z * step1}));
    const Vec3 n2 = SceneMesh.VertexNormals[2];
    const Vec3 v2 = Before.Vertices[2];
    const float step2 = 765.0f / 5800.0f;
    EXPECT_TRUE(SameBits(SceneMesh.Vertices[2], Vec3{v2.x + n2.x * step2, v2.y + n2.y * step2, v2.z + n2.z * step2}));
}

// Coordinates outside 0..511 read the nearest texel of the texture.
TEST_F(DisplacementTest, CoordinatesOutsideTheTextureAreClamped) {
    std::fill(std::begin(Maps.TextureImage), std::end(Maps.TextureImage), 0x00FFFFFFu);  // all keyed out
    Maps.TextureImage[511 * 512 + 511] = 0x000000FF;
    Maps.TextureImage[511 * 512 + 0] = 0x000000FF;
    Maps.TextureImage[0 * 512 + 511] = 0x000000FF;
    TextureImageWritten();
    // These clamp to (511, 511), (0, 511) and (511, 0), the three texels set above. Wrapping
    // instead would send the first to (0, 0), which is keyed out, and the vertex would stay put.
    SceneMesh.TexCoords[0] = {512, 512};
    SceneMesh.TexCoords[1] = {-5, 600};
    SceneMesh.TexCoords[2] = {32767, -32768};
    DisplaceMesh();
    ExpectMovedBy(255.0f / 5800.0f, {0, 1, 2});
}

// Every vertex of an object beyond 16-bit counts moves by its own texel.
TEST_F(DisplacementTest, EveryVertexOfALargeObjectMoves) {
    constexpr uint32_t Count = 200000;
    MakeMesh(std::vector<Vec3>(Count), {});
    for (uint32_t i = 0; i < Count; ++i) {
        SceneMesh.Vertices[i] = {float(i % 1000), float(i / 1000), 0.5f};
        SceneMesh.VertexNormals[i] = i % 2 ? Vec3{0, 0, 1} : Vec3{0, -1, 0};
        // Count is below 512 * 512, so vertex i reads texel i and no two vertices share one.
        SceneMesh.TexCoords[i] = {int16_t(i % 512), int16_t(i / 512 % 512)};
    }
    // Values below 256 fill only the lowest byte, so the brightness sum equals the texel value
    // itself.
    for (uint32_t t = 0; t < 512 * 512; ++t) Maps.TextureImage[t] = t % 3 == 0 ? 0x00FFFFFFu : t % 256;
    TextureImageWritten();
    DisplaceMesh();  // the white key: every third texel leaves its vertices alone
    uint32_t moved = 0;
    for (uint32_t i = 0; i < Count; ++i) {
        const uint32_t texel = Maps.TextureImage[(i / 512 % 512) * 512 + i % 512];
        const float step = texel == 0x00FFFFFFu ? 0.0f : float(texel) / 5800.0f;
        const Vec3 n = SceneMesh.VertexNormals[i];
        const Vec3 expected = {float(i % 1000) + n.x * step, float(i / 1000) + n.y * step, 0.5f + n.z * step};
        ASSERT_TRUE(SameBits(SceneMesh.Vertices[i], expected)) << "vertex " << i;
        moved += step != 0.0f;
    }
    // Guards against a pass in which hardly anything moves. Two thirds of the texels are not keyed
    // and few of those are zero, so about 132800 vertices should move.
    EXPECT_GT(moved, Count / 2);
}

}  // namespace
}  // namespace quorvane
