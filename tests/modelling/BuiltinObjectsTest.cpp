/*
 * Builds the heart and the tetrahedron into the global SceneMesh and checks counts, coordinates,
 * layout, face validity and array sizes against expected numbers. The tests share that one mesh
 * and do not free it, so a test that reads the mesh first builds the object it needs. The helpers
 * read or overwrite whatever object was built last. Besides the mesh, the constant tables are
 * checked for their end marker and for staying unchanged while the built object is overwritten.
 */
#include "modelling/BuiltinObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "mesh/SceneMesh.h"

using namespace quorvane;

namespace {

// The index is not range-checked, so callers assert the object's counts first. The EXPECT checks
// do not stop the test, so one bad vertex reports all its wrong coordinates.
void ExpectVertex(int index, float x, float y, float z) {
    const Vec3& v = SceneMesh.Vertices[index];
    EXPECT_EQ(v.x, x) << "vertex " << index;
    EXPECT_EQ(v.y, y) << "vertex " << index;
    EXPECT_EQ(v.z, z) << "vertex " << index;
}

void ExpectFace(int index, uint16_t a, uint16_t b, uint16_t c) {
    const Face& f = SceneMesh.Faces[index];
    EXPECT_EQ(f.Corner[0], a) << "face " << index;
    EXPECT_EQ(f.Corner[1], b) << "face " << index;
    EXPECT_EQ(f.Corner[2], c) << "face " << index;
}

// Touches every element the object's counts promise, in every array, so that
// an array too small for the new object shows under AddressSanitizer.
void WriteWholeObject() {
    const uint32_t v = SceneMesh.VertexCount;
    const uint32_t f = SceneMesh.FaceCount;
    // Vertices, ScreenVertices and TexCoords must have room for 20 bytes beyond their counted
    // elements, and this write reaches into that room. The contents are destroyed, so anything to
    // be compared later has to be copied out beforehand.
    std::memset(SceneMesh.Vertices, 0x11, v * sizeof(Vec3) + 20);
    std::memset(SceneMesh.Faces, 0, f * sizeof(Face));
    std::memset(SceneMesh.FaceNormals, 0x22, f * sizeof(Vec3));
    std::memset(SceneMesh.VertexNormals, 0x33, v * sizeof(Vec3));
    std::memset(SceneMesh.ViewNormals, 0x44, v * sizeof(Vec3));
    std::memset(SceneMesh.ScreenVertices, 0x55, v * sizeof(Vec3) + 20);
    std::memset(SceneMesh.TexCoords, 0x66, v * sizeof(TexCoord) + 20);
}

// Returns the elements by value, so the result outlives a later build or overwrite of the mesh
// arrays.
std::vector<Vec3> CopyVertices() {
    return std::vector<Vec3>(SceneMesh.Vertices, SceneMesh.Vertices + SceneMesh.VertexCount);
}

std::vector<Face> CopyFaces() {
    return std::vector<Face>(SceneMesh.Faces, SceneMesh.Faces + SceneMesh.FaceCount);
}

}  // namespace

TEST(BuiltinObjects, HeartHasItsCountsTellingRowsAndRanges) {
    BuildHeart();
    ASSERT_EQ(SceneMesh.VertexCount, 76);
    ASSERT_EQ(SceneMesh.FaceCount, 109);

    ExpectVertex(0, 125, 175, 0);
    ExpectVertex(1, 175, 175, 0);
    ExpectVertex(2, 212, 212, 0);
    ExpectVertex(8, 212, 350, 0);
    ExpectVertex(12, 175, 250, -20);
    ExpectVertex(13, 250, 250, -20);
    ExpectVertex(26, 125, 175, 20);
    ExpectVertex(38, 175, 250, 40);
    ExpectVertex(52, 50, 250, -25);
    ExpectVertex(75, 150, 240, -125);

    // Starting from vertex 0 rather than from zero keeps the range honest: the lowest x is 50,
    // which a start of 0 would hide.
    Vec3 lo = SceneMesh.Vertices[0], hi = lo;
    for (int i = 0; i < 76; ++i) {
        const Vec3& v = SceneMesh.Vertices[i];
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    EXPECT_EQ(lo.x, 50);
    EXPECT_EQ(hi.x, 380);
    EXPECT_EQ(lo.y, 100);
    EXPECT_EQ(hi.y, 350);
    EXPECT_EQ(lo.z, -125);
    EXPECT_EQ(hi.z, 150);

    ExpectFace(0, 1, 0, 12);
    ExpectFace(1, 2, 1, 12);
    ExpectFace(6, 12, 13, 2);
    ExpectFace(44, 0, 1, 26);
    ExpectFace(108, 69, 62, 75);
    // The first six faces all share inner point 12.
    for (int j = 0; j < 6; ++j) {
        const Face& f = SceneMesh.Faces[j];
        EXPECT_TRUE(f.Corner[0] == 12 || f.Corner[1] == 12 || f.Corner[2] == 12) << "face " << j;
    }
}

TEST(BuiltinObjects, HeartLayersAndCrownKeepTheirLayout) {
    BuildHeart();
    // The back layer repeats the front one (outline, inner points, cross) 20 deeper,
    // its inner points 60 deeper.
    for (int i = 0; i < 26; ++i) {
        const Vec3& front = SceneMesh.Vertices[i];
        const Vec3& back = SceneMesh.Vertices[26 + i];
        EXPECT_EQ(back.x, front.x) << i;
        EXPECT_EQ(back.y, front.y) << i;
        // Inner point 12 lies at z -20 in front, so its copy, vertex 38, lies at -20 + 60 = 40. An
        // outline point goes from 0 to 20.
        EXPECT_EQ(back.z, (i == 12 || i == 13) ? 40.0f : 20.0f) << i;
        if (i != 12 && i != 13) {
            EXPECT_EQ(front.z, 0.0f) << i;
        }
    }
    // The cross stays within its two bars.
    for (int i = 14; i < 26; ++i) {
        const Vec3& v = SceneMesh.Vertices[i];
        const bool upright = v.x >= 200 && v.x <= 225 && v.y >= 100 && v.y <= 200;
        const bool crossbar = v.x >= 175 && v.x <= 250 && v.y >= 125 && v.y <= 150;
        EXPECT_TRUE(upright || crossbar) << i;
    }
    for (int i = 52; i < 64; ++i) {
        EXPECT_EQ(SceneMesh.Vertices[i].y, 250.0f) << i;
    }
    for (int i = 64; i < 70; ++i) {
        EXPECT_EQ(SceneMesh.Vertices[i].y, 265.0f) << i;
    }
    for (int i = 70; i < 76; ++i) {
        EXPECT_GE(SceneMesh.Vertices[i].y, 240.0f) << i;
        EXPECT_LE(SceneMesh.Vertices[i].y, 260.0f) << i;
    }
}

TEST(BuiltinObjects, HeartFacesAreTrianglesOverEveryPoint) {
    BuildHeart();
    std::vector<bool> used(76, false);
    for (int j = 0; j < 109; ++j) {
        const Face& f = SceneMesh.Faces[j];
        for (uint16_t corner : f.Corner) {
            // Has to be fatal, because the next line uses the corner as an index into a vector of
            // 76.
            ASSERT_LT(corner, 76) << "face " << j;
            used[corner] = true;
        }
        // Two equal or three collinear corners would give the face and its
        // vertices non-number normals.
        const Vec3 a = SceneMesh.Vertices[f.Corner[0]];
        const Vec3 b = SceneMesh.Vertices[f.Corner[1]];
        const Vec3 c = SceneMesh.Vertices[f.Corner[2]];
        const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const float vx = c.x - b.x, vy = c.y - b.y, vz = c.z - b.z;
        // Cross product of two successive edges, zero exactly when the corners are collinear or
        // coincide. Face 0 has corners 1, 0, 12, giving edges (-50, 0, 0) and (50, 75, -20) and
        // the product (0, -1000, -3750), so it passes.
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        EXPECT_NE(nx * nx + ny * ny + nz * nz, 0.0f) << "face " << j;
    }
    for (int i = 0; i < 76; ++i) {
        EXPECT_TRUE(used[i]) << "vertex " << i << " belongs to no face";
    }
}

TEST(BuiltinObjects, TablesEndWithTheMarker) {
    uint32_t marker;
    // The marker fills two 16-bit elements after the last triple. In the face table it starts at
    // element 327, byte 654, which is not a multiple of 4, so it is copied out rather than read
    // through a uint32_t pointer.
    std::memcpy(&marker, HeartVertexTable + 76 * 3, sizeof(marker));
    EXPECT_EQ(marker, 0xFFFFFFFFu);
    std::memcpy(&marker, HeartFaceTable + 109 * 3, sizeof(marker));
    EXPECT_EQ(marker, 0xFFFFFFFFu);
}

TEST(BuiltinObjects, TetrahedronIsTheTable) {
    BuildTetrahedron();
    ASSERT_EQ(SceneMesh.VertexCount, 4);
    ASSERT_EQ(SceneMesh.FaceCount, 4);
    ExpectVertex(0, -1, -1, 1);
    ExpectVertex(1, 1, -1, 1);
    ExpectVertex(2, 0, 1, 0);
    ExpectVertex(3, 0, -1, -1);
    ExpectFace(0, 0, 1, 2);
    ExpectFace(1, 2, 3, 0);
    ExpectFace(2, 2, 1, 3);
    ExpectFace(3, 1, 0, 3);
}

// Goes small, large, small, so the arrays have to grow for the heart and still serve the
// tetrahedron afterwards.
TEST(BuiltinObjects, ReplacingASmallerObjectStaysInsideTheArrays) {
    BuildTetrahedron();
    WriteWholeObject();
    BuildHeart();
    EXPECT_GE(MeshVertexCapacity(), 76u);
    EXPECT_GE(MeshFaceCapacity(), 109u);
    WriteWholeObject();
    BuildTetrahedron();
    WriteWholeObject();
    EXPECT_EQ(SceneMesh.VertexCount, 4);
}

TEST(BuiltinObjects, RebuildingGivesTheSameObjectAndLeavesTheTables) {
    // The extra 2 elements take in the marker. The comparison at the end runs for sizeof the
    // table, so these copies must be at least as long as the tables.
    std::vector<int16_t> vertexTable(HeartVertexTable, HeartVertexTable + 76 * 3 + 2);
    std::vector<uint16_t> faceTable(HeartFaceTable, HeartFaceTable + 109 * 3 + 2);

    BuildHeart();
    const std::vector<Vec3> vertices = CopyVertices();
    const std::vector<Face> faces = CopyFaces();
    // What fitting and editing do to the object in place must not reach the tables.
    WriteWholeObject();
    BuildTetrahedron();
    WriteWholeObject();
    BuildHeart();

    // Fatal, since the comparisons below read 76 vertices from a copy sized by the current count.
    ASSERT_EQ(SceneMesh.VertexCount, 76);
    EXPECT_EQ(std::memcmp(CopyVertices().data(), vertices.data(), 76 * sizeof(Vec3)), 0);
    EXPECT_EQ(std::memcmp(CopyFaces().data(), faces.data(), 109 * sizeof(Face)), 0);
    EXPECT_EQ(std::memcmp(vertexTable.data(), HeartVertexTable, sizeof(HeartVertexTable)), 0);
    EXPECT_EQ(std::memcmp(faceTable.data(), HeartFaceTable, sizeof(HeartFaceTable)), 0);

    BuildTetrahedron();
    // Comparing bytes works only because this table has the same float layout as Vec3, unlike the
    // heart's 16-bit table.
    EXPECT_EQ(std::memcmp(SceneMesh.Vertices, TetraVertexTable, sizeof(TetraVertexTable)), 0);
}
