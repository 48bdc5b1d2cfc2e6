#include "mesh/Fitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"

using namespace quorvane;

namespace {

constexpr float NormalError = 2.0f / 4096.0f;  // about 12 bits

// The counts are set first because AllocateMesh takes no sizes and works from them; the copies
// need the arrays it provides. Both counts are 16 bits wide, so neither list may exceed 65535
// entries.
void MakeMesh(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
    SceneMesh.VertexCount = static_cast<uint16_t>(vertices.size());
    SceneMesh.FaceCount = static_cast<uint16_t>(faces.size());
    AllocateMesh();
    std::copy(vertices.begin(), vertices.end(), SceneMesh.Vertices);
    std::copy(faces.begin(), faces.end(), SceneMesh.Faces);
}

void ExpectNear(Vec3 got, Vec3 want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

bool IsZero(Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
bool SameBits(Vec3 a, Vec3 b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

// The vertex normals the way the search over all faces per vertex forms them.
std::vector<Vec3> SearchVertexNormals() {
    std::vector<Vec3> result(SceneMesh.VertexCount);
    for (uint32_t v = 0; v < SceneMesh.VertexCount; ++v) {
        Vec3 s = {0, 0, 0};
        float k = 0;
        for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
            const uint32_t* c = SceneMesh.Faces[f].Corner;
            if ((c[0] == v || c[1] == v || c[2] == v) && !IsZero(SceneMesh.FaceNormals[f])) {
                s.x += SceneMesh.FaceNormals[f].x;
                s.y += SceneMesh.FaceNormals[f].y;
                s.z += SceneMesh.FaceNormals[f].z;
                k += 1;
            }
        }
        Vec3 mean = {s.x / k, s.y / k, s.z / k};
        VecNormalize(mean);
        result[v] = k > 0 && std::isfinite(mean.x) && std::isfinite(mean.y) && std::isfinite(mean.z) ? mean
                                                                                                      : Vec3{0, 0, 0};
    }
    return result;
}

}  // namespace

TEST(Fitting, BoxIsCentredAndItsLongestHalfExtentScaledToOne) {
    std::vector<Vec3> box;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner. The box has centre (3, 4, 2.5) and half extents (1, 2,
        // 0.5), so dividing by 2 takes (2, 2, 2) to (-0.5, -1, -0.25).
        box.push_back({i & 1 ? 4.0f : 2.0f, i & 2 ? 6.0f : 2.0f, i & 4 ? 3.0f : 2.0f});
    }
    FitToUnitCube(box.data(), static_cast<uint32_t>(box.size()));
    ExpectNear(box[0], {-0.5f, -1.0f, -0.25f}, 1e-6f);
    ExpectNear(box[7], {0.5f, 1.0f, 0.25f}, 1e-6f);
}

TEST(Fitting, ZeroExtentIsOnlyCentredAndNoCountDoesNothing) {
    const std::vector<std::vector<Vec3>> cases = {
        {{5, -3, 2}},
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        {{1e-40f, 0, 0}, {-1e-40f, 0, 0}},  // so small that 1 / extent overflows
    };
    for (std::vector<Vec3> points : cases) {
        FitToUnitCube(points.data(), static_cast<uint32_t>(points.size()));
        for (const Vec3& p : points) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            EXPECT_LE(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 1e-39f);
        }
    }
    Vec3 untouched = {7, 8, 9};
    FitToUnitCube(&untouched, 0);
    EXPECT_EQ(untouched.x, 7.0f);

    MakeMesh({}, {});
    PrepareMesh(ButtonState(ButtonTexMapping));  // every loop runs zero times
}

TEST(Fitting, NormalsOfOneTriangleAndOfAVertexBetweenTwoFaces) {
    MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0, 1, 2}}, {{0, 2, 3}}});
    ComputeFaceNormals();
    ComputeVertexNormals();
    ExpectNear(SceneMesh.FaceNormals[0], {0, 0, 1}, NormalError);
    ExpectNear(SceneMesh.FaceNormals[1], {1, 0, 0}, NormalError);
    ExpectNear(SceneMesh.VertexNormals[1], {0, 0, 1}, NormalError);  // face 0 only
    ExpectNear(SceneMesh.VertexNormals[3], {1, 0, 0}, NormalError);  // face 1 only
    // Vertices 0 and 2 lie on the common edge: the mean of (0, 0, 1) and (1, 0, 0) is (0.5, 0,
    // 0.5), which normalises to 0.7071 in x and z.
    for (int shared : {0, 2}) {
        ExpectNear(SceneMesh.VertexNormals[shared], {0.7071068f, 0, 0.7071068f}, NormalError);
    }
}

// Faces of zero area give the zero normal and weigh nothing in their
// vertices' normals; a vertex left without a direction gets the zero vector.
// No normal is ever a non-number.
TEST(Fitting, FacesOfZeroAreaAndVerticesWithoutDirectionGetTheZeroVector) {
    struct Case {
        const char* name;
        std::vector<Vec3> vertices;
        std::vector<Face> faces;
        std::vector<int> zeroFaces;     // faces whose normal is the zero vector
        std::vector<int> zeroVertices;  // vertices whose normal is the zero vector
    };
    const Case cases[] = {
        {"two equal corners, and a vertex no face uses",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{{0, 1, 1}}}, {0}, {0, 1, 2, 3}},
        {"three corners on a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{{0, 1, 2}}}, {0}, {0, 1, 2}},
        {"one corner three times", {{3, 1, 2}}, {{{0, 0, 0}}}, {0}, {0}},
        {"a cross product whose square underflows",
         {{0, 0, 0}, {1e-20f, 0, 0}, {0, 1e-20f, 0}}, {{{0, 1, 2}}}, {0}, {0, 1, 2}},
        {"two faces back to back cancel at their corners",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}, {{0, 2, 1}}}, {}, {0, 1, 2}},
        {"a face naming a vertex the object does not have",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 7}}}, {0}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMesh(c.vertices, c.faces);
        ComputeFaceNormals();
        ComputeVertexNormals();
        for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
            const bool zero = std::count(c.zeroFaces.begin(), c.zeroFaces.end(), static_cast<int>(f)) != 0;
            EXPECT_EQ(IsZero(SceneMesh.FaceNormals[f]), zero) << "face " << f;
        }
        for (uint32_t v = 0; v < SceneMesh.VertexCount; ++v) {
            const bool zero = std::count(c.zeroVertices.begin(), c.zeroVertices.end(), static_cast<int>(v)) != 0;
            const Vec3 n = SceneMesh.VertexNormals[v];
            EXPECT_EQ(IsZero(n), zero) << "vertex " << v;
            EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << "vertex " << v;
        }
    }
}

// A degenerate face beside proper ones changes no bit of any normal: the
// vertices it shares keep what the proper faces alone give them.
TEST(Fitting, AFaceOfZeroAreaLeavesTheOtherNormalsBitForBit) {
    const std::vector<Vec3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, 0.2f, 0.9f}};
    const std::vector<Face> proper = {{{0, 1, 2}}, {{0, 2, 3}}, {{1, 4, 2}}};
    MakeMesh(vertices, proper);
    ComputeFaceNormals();
    ComputeVertexNormals();
    const std::vector<Vec3> want(SceneMesh.VertexNormals, SceneMesh.VertexNormals + vertices.size());

    std::vector<Face> withSeams = proper;
    withSeams.insert(withSeams.begin() + 1, Face{{0, 2, 2}});
    withSeams.push_back(Face{{4, 4, 1}});
    MakeMesh(vertices, withSeams);
    ComputeFaceNormals();
    ComputeVertexNormals();
    for (size_t v = 0; v < vertices.size(); ++v) {
        EXPECT_TRUE(SameBits(SceneMesh.VertexNormals[v], want[v])) << "vertex " << v;
    }
}

TEST(Fitting, AFaceListingAVertexTwiceCountsOnceForIt) {
    MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 0, 1}}, {{0, 1, 2}}});
    // Set by hand, since the face with a repeated corner would get a NaN normal. Counted once, the
    // sum is (1, 1, 0); counted twice it would be (2, 1, 0), or about (0.894, 0.447, 0).
    SceneMesh.FaceNormals[0] = {1, 0, 0};
    SceneMesh.FaceNormals[1] = {0, 1, 0};
    ComputeVertexNormals();
    ExpectNear(SceneMesh.VertexNormals[0], {0.7071068f, 0.7071068f, 0}, NormalError);
}

TEST(Fitting, SinglePassVertexNormalsEqualTheSearchBitForBit) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    std::vector<Vec3> vertices(700);
    for (Vec3& v : vertices) {
        v = {coordinate(random), coordinate(random), coordinate(random)};
    }
    // Indices drawn from 600 of the 700 vertices leave some unused; a few
    // faces repeat a corner.
    std::uniform_int_distribution<int> index(0, 599);
    std::vector<Face> faces(3000);
    for (Face& f : faces) {
        f = {{static_cast<uint16_t>(index(random)), static_cast<uint16_t>(index(random)),
              static_cast<uint16_t>(index(random))}};
    }
    // These three cover each pair of corners that can coincide, whatever the generator drew.
    faces[5].Corner[2] = faces[5].Corner[0];
    faces[9].Corner[1] = faces[9].Corner[0];
    faces[11].Corner[2] = faces[11].Corner[1];
    MakeMesh(vertices, faces);
    ComputeFaceNormals();
    // Normals of any length show differences in rounding more than unit ones.
    for (uint32_t f = 0; f < 100; ++f) {
        // The range includes faces 5, 9 and 11, so their repeated corners are compared with finite
        // normals instead of NaN.
        SceneMesh.FaceNormals[f] = {coordinate(random), coordinate(random), coordinate(random)};
    }
    ComputeVertexNormals();
    const std::vector<Vec3> want = SearchVertexNormals();
    // Comparing bytes also covers the NaN results of unused vertices, which would never compare
    // equal as floats.
    EXPECT_EQ(std::memcmp(want.data(), SceneMesh.VertexNormals, want.size() * sizeof(Vec3)), 0);
}

TEST(Fitting, PrepareMeshFitsThenGivesNormalsAndTextureCoordinates) {
    ResetPanelButtons();  // "tex. mapp." at "p.xy"
    MakeMesh({{2, 2, 2}, {4, 2, 2}, {2, 6, 3}}, {{{0, 1, 2}}});
    PrepareMesh(ButtonState(ButtonTexMapping));
    ExpectNear(SceneMesh.Vertices[1], {0.5f, -1.0f, -0.25f}, 1e-6f);
    const Vec3 n = SceneMesh.FaceNormals[0];
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, NormalError);
    ExpectNear(SceneMesh.VertexNormals[2], n, 1e-6f);
    EXPECT_EQ(SceneMesh.TexCoords[1].u, 384);
    EXPECT_EQ(SceneMesh.TexCoords[1].v, 0);
}

// The start view's zoom, the 32-bit float rule the README gives: the
// values were worked out apart from this code (float rounding after every
// operation), so that another program can check its own.
TEST(Fitting, WholeObjectZoomFollowsTheWrittenRule) {
    const Vec3 cube[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                          {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    MakeMesh(std::vector<Vec3>(cube, cube + 8), {});
    const struct {
        int Width, Height;
        uint32_t Bits;  // of the expected zoom
    } cases[] = {
        {1520, 980, 0x438660d7},  // the headless default screen: s = 490
        {64, 48, 0x41529e0c},     // s = 24 from the height
        {200, 400, 0x425b64a3},   // s = 100 from the width
        {401, 400, 0x42db64a3},   // s = 200, the integer half
    };
    for (const auto& c : cases) {
        const float zoom = WholeObjectZoom(c.Width, c.Height);
        uint32_t bits = 0;
        std::memcpy(&bits, &zoom, 4);
        EXPECT_EQ(bits, c.Bits) << c.Width << "x" << c.Height << ": " << zoom;
    }
    // The farthest vertex alone counts, wherever it is: the object turned any
    // way stays inside the smaller half-side with 5% to spare.
    MakeMesh({{0.5f, 0, 0}, {0, -0.25f, 0.75f}, {0, 0, 0}}, {});
    const float zoom = WholeObjectZoom(300, 100);
    EXPECT_NEAR(zoom * std::sqrt(0.25f * 0.25f + 0.75f * 0.75f), 0.95f * 50, 1e-3f);
}

TEST(Fitting, WholeObjectZoomFallsBackToTheDesignedZoom) {
    // No vertex, all at the centre, not numbers, or too far for a float:
    // the designed H / 2.
    const std::vector<std::vector<Vec3>> meshes = {
        {}, {{0, 0, 0}, {0, 0, 0}}, {{NAN, NAN, NAN}}, {{3e38f, 3e38f, 0}}};
    for (const auto& vertices : meshes) {
        MakeMesh(vertices, {});
        EXPECT_EQ(WholeObjectZoom(640, 481), 240.0f) << vertices.size();
    }
    // Non-numbers take no part beside real vertices.
    MakeMesh({{NAN, 0, 0}, {0, 1, 0}}, {});
    EXPECT_FLOAT_EQ(WholeObjectZoom(640, 480), 0.95f * 240);
}
