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

bool IsNan(Vec3 v) { return std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z); }

// The vertex normals the way the search over all faces per vertex forms them.
std::vector<Vec3> SearchVertexNormals() {
    std::vector<Vec3> result(SceneMesh.VertexCount);
    for (uint32_t v = 0; v < SceneMesh.VertexCount; ++v) {
        Vec3 s = {0, 0, 0};
        float k = 0;
        for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
            const uint16_t* c = SceneMesh.Faces[f].Corner;
            if (c[0] == v || c[1] == v || c[2] == v) {
                s.x += SceneMesh.FaceNormals[f].x;
                s.y += SceneMesh.FaceNormals[f].y;
                s.z += SceneMesh.FaceNormals[f].z;
                k += 1;
            }
        }
        Vec3 mean = {s.x / k, s.y / k, s.z / k};
        VecNormalize(mean);
        result[v] = mean;
    }
    return result;
}

}  // namespace

TEST(Fitting, BoxIsCentredAndItsLongestHalfExtentScaledToOne) {
    std::vector<Vec3> box;
    for (int i = 0; i < 8; ++i) {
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
    for (int shared : {0, 2}) {
        ExpectNear(SceneMesh.VertexNormals[shared], {0.7071068f, 0, 0.7071068f}, NormalError);
    }
}

TEST(Fitting, DegenerateFacesAndUnusedVerticesGiveNonNumbers) {
    MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{{0, 1, 1}}});
    ComputeFaceNormals();
    ComputeVertexNormals();
    EXPECT_TRUE(IsNan(SceneMesh.FaceNormals[0]));
    EXPECT_TRUE(IsNan(SceneMesh.VertexNormals[0]));
    EXPECT_TRUE(IsNan(SceneMesh.VertexNormals[2]));  // no face uses it: 0 / 0
}

TEST(Fitting, AFaceListingAVertexTwiceCountsOnceForIt) {
    MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 0, 1}}, {{0, 1, 2}}});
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
    faces[5].Corner[2] = faces[5].Corner[0];
    faces[9].Corner[1] = faces[9].Corner[0];
    faces[11].Corner[2] = faces[11].Corner[1];
    MakeMesh(vertices, faces);
    ComputeFaceNormals();
    // Normals of any length show differences in rounding more than unit ones.
    for (uint32_t f = 0; f < 100; ++f) {
        SceneMesh.FaceNormals[f] = {coordinate(random), coordinate(random), coordinate(random)};
    }
    ComputeVertexNormals();
    const std::vector<Vec3> want = SearchVertexNormals();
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
