/*
 * Checks how the arrays of the one global SceneMesh are made, replaced, freed and set aside. The
 * counts in SceneMesh are the input: they are set first, then AllocateMesh sizes the arrays from
 * them and the capacity functions report what was made. MeshStore.DerivedOnly narrows both
 * AllocateMesh and FreeMesh to the derived arrays and has to be put back to 0 afterwards. The
 * tests share this state, so each one frees the mesh before it ends.
 */
#include "mesh/SceneMesh.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>

using namespace quorvane;

namespace {

bool AllZero(const void* block, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

// Changes the counts alone; the arrays keep their old size until AllocateMesh runs.
void SetCounts(uint16_t vertices, uint16_t faces) {
    SceneMesh.VertexCount = vertices;
    SceneMesh.FaceCount = faces;
}

}  // namespace

TEST(SceneMesh, AllocatesZeroFilledArraysWithSpareBytes) {
    SetCounts(10, 7);
    AllocateMesh();
    // The spare bytes behind Vertices, ScreenVertices and TexCoords are part of the blocks.
    EXPECT_GE(malloc_usable_size(SceneMesh.Vertices), 10 * sizeof(Vec3) + 20);
    EXPECT_GE(malloc_usable_size(SceneMesh.ScreenVertices), 10 * sizeof(Vec3) + 20);
    EXPECT_GE(malloc_usable_size(SceneMesh.TexCoords), 10 * sizeof(TexCoord) + 20);
    EXPECT_TRUE(AllZero(SceneMesh.Vertices, 10 * sizeof(Vec3) + 20));
    EXPECT_TRUE(AllZero(SceneMesh.Faces, 7 * sizeof(Face)));
    EXPECT_TRUE(AllZero(SceneMesh.FaceNormals, 7 * sizeof(Vec3)));
    EXPECT_TRUE(AllZero(SceneMesh.VertexNormals, 10 * sizeof(Vec3)));
    EXPECT_TRUE(AllZero(SceneMesh.ViewNormals, 10 * sizeof(Vec3)));
    EXPECT_TRUE(AllZero(SceneMesh.TexCoords, 10 * sizeof(TexCoord) + 20));
    EXPECT_EQ(MeshVertexCapacity(), 10u);
    EXPECT_EQ(MeshFaceCapacity(), 7u);
    FreeMesh();
    EXPECT_EQ(SceneMesh.Vertices, nullptr);
    EXPECT_EQ(SceneMesh.TexCoords, nullptr);
}

TEST(SceneMesh, DerivedOnlyKeepsVerticesAndFaces) {
    SetCounts(3, 1);
    AllocateMesh();
    SceneMesh.Vertices[2] = {1, 2, 3};
    SceneMesh.Faces[0] = {{0, 1, 2}};
    // Kept to show that the very same blocks remain, not copies with equal contents.
    Vec3* vertices = SceneMesh.Vertices;
    Face* faces = SceneMesh.Faces;

    // What subdivision does: new counts, then only the derived arrays are made anew.
    SetCounts(6, 4);
    MeshStore.DerivedOnly = 1;
    AllocateMesh();
    MeshStore.DerivedOnly = 0;
    EXPECT_EQ(SceneMesh.Vertices, vertices);
    EXPECT_EQ(SceneMesh.Faces, faces);
    EXPECT_EQ(SceneMesh.Vertices[2].z, 3.0f);
    EXPECT_EQ(SceneMesh.Faces[0].Corner[2], 2);
    EXPECT_GE(malloc_usable_size(SceneMesh.FaceNormals), 4 * sizeof(Vec3));
    EXPECT_GE(malloc_usable_size(SceneMesh.ScreenVertices), 6 * sizeof(Vec3) + 20);

    MeshStore.DerivedOnly = 1;
    // Frees the derived arrays only; the second FreeMesh, with the flag at 0, takes Vertices and
    // Faces.
    FreeMesh();
    MeshStore.DerivedOnly = 0;
    EXPECT_EQ(SceneMesh.Vertices, vertices);
    EXPECT_EQ(SceneMesh.FaceNormals, nullptr);
    FreeMesh();
    EXPECT_EQ(SceneMesh.Vertices, nullptr);
}

TEST(SceneMesh, ReplacingTheObjectManyTimesDoesNotGrowMemory) {
    auto inUse = [] { return mallinfo2().uordblks; };
    SetCounts(2000, 4000);
    AllocateMesh();
    // Bytes in use with 2000 vertices and 4000 faces. The same counts are allocated again at the
    // end, so the two totals compare like with like; losing even one array of 1000 Vec3, 12000
    // bytes, would exceed the 4096 bytes of slack.
    const size_t first = inUse();
    for (int i = 0; i < 500; ++i) {
        SetCounts(static_cast<uint16_t>(1000 + (i % 3) * 500), 4000);
        AllocateMesh();
    }
    SetCounts(2000, 4000);
    AllocateMesh();
    EXPECT_LE(inUse(), first + 4096);
    FreeMesh();
}

TEST(SceneMesh, AnObjectSetAsideComesBackExactlyWithItsCapacities) {
    SetCounts(10, 7);
    AllocateMesh();
    SceneMesh.Vertices[3] = Vec3{1, 2, 3};
    SetCounts(9, 6);  // an object that uses less than its arrays hold
    // A copy of the record itself, pointers included, so the memcmp below asks for the same arrays
    // back. The capacities must return as 10 and 7, what was allocated, not as the 9 and 6 in use.
    const SceneMeshRecord kept = SceneMesh;

    SetMeshAside();
    EXPECT_EQ(SceneMesh.Vertices, nullptr);
    EXPECT_EQ(MeshVertexCapacity(), 0u);
    // Another object is tried in between, larger.
    SetCounts(500, 400);
    AllocateMesh();
    RestoreMeshSetAside();
    EXPECT_EQ(std::memcmp(&SceneMesh, &kept, sizeof(kept)), 0);
    EXPECT_EQ(SceneMesh.Vertices[3].x, 1.0f);
    EXPECT_EQ(MeshVertexCapacity(), 10u);
    EXPECT_EQ(MeshFaceCapacity(), 7u);

    // Kept for good: the one set aside is released (the leak check of the
    // sanitizer build sees it), the new one stays.
    SetMeshAside();
    SetCounts(4, 4);
    AllocateMesh();
    ReleaseMeshSetAside();
    RestoreMeshSetAside();  // nothing left to put back
    EXPECT_EQ(SceneMesh.VertexCount, 4);
    EXPECT_EQ(MeshVertexCapacity(), 4u);
    FreeMesh();
}
