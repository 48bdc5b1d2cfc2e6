/*
 * Owns the heap arrays of the current object and of the one set aside. The counts come first,
 * since allocation takes its sizes from SceneMesh; a producer that brings its own Vertices and
 * Faces calls ReplaceMeshPoints and then AllocateDerivedArrays. DerivedOnly decides whether
 * allocating and freeing touch those two arrays or just the five derived ones. All of this is
 * global state without a lock, so calls must not overlap.
 */
#include "mesh/SceneMesh.h"

#include <cstdlib>
#include <initializer_list>

#include "platform/Platform.h"

namespace quorvane {

SceneMeshRecord SceneMesh = {};
MeshStoreRecord MeshStore;

// calloc may return null for a size of 0, which would look like a failure, so at least one byte is
// requested.
void* ZeroFilledBlock(size_t bytes) {
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) {
        PlatformMessageBox("Startup failed.");
        std::exit(1);
    }
    return block;
}

namespace {

// Takes the pointer by reference to null the field itself, which makes a second release harmless.
template <typename T>
void Release(T*& block) {
    std::free(block);
    block = nullptr;
}

}  // namespace

// Leaves the counts alone, so they may describe arrays that are gone until the next allocation.
void FreeMesh() {
    Release(SceneMesh.FaceNormals);
    Release(SceneMesh.VertexNormals);
    Release(SceneMesh.ViewNormals);
    Release(SceneMesh.ScreenVertices);
    Release(SceneMesh.TexCoords);
    MeshStore.DerivedVertexCapacity = MeshStore.DerivedFaceCapacity = 0;
    if (MeshStore.DerivedOnly == 0) {
        Release(SceneMesh.Vertices);
        Release(SceneMesh.Faces);
        MeshStore.VertexCapacity = MeshStore.FaceCapacity = 0;
    }
}

namespace {

// Overwrites block without freeing it, so the old array must have been released before.
template <typename T>
bool TryBlock(T*& block, size_t bytes) {
    block = static_cast<T*>(std::calloc(bytes == 0 ? 1 : bytes, 1));
    return block != nullptr;
}

}  // namespace

// FreeMesh nulls the pointers first and the && chain stops at the first failure, so the closing
// FreeMesh meets only made blocks or nulls. It also returns the capacities to 0. With DerivedOnly
// 1, Vertices, Faces and their capacities survive a failure.
bool TryAllocateMesh() {
    const size_t v = SceneMesh.VertexCount;
    const size_t f = SceneMesh.FaceCount;
    FreeMesh();
    bool made = true;
    if (MeshStore.DerivedOnly == 0) {
        // The spare 20 bytes leave room for one element past the last and
        // for reading the last Vec3 as four floats.
        made = TryBlock(SceneMesh.Vertices, v * sizeof(Vec3) + 20) && TryBlock(SceneMesh.Faces, f * sizeof(Face));
    }
    // Whoever replaced Vertices and Faces made them at least this large.
    MeshStore.VertexCapacity = static_cast<uint32_t>(v);
    MeshStore.FaceCapacity = static_cast<uint32_t>(f);
    made = made && TryBlock(SceneMesh.FaceNormals, f * sizeof(Vec3)) &&
           TryBlock(SceneMesh.VertexNormals, v * sizeof(Vec3)) && TryBlock(SceneMesh.ViewNormals, v * sizeof(Vec3)) &&
           TryBlock(SceneMesh.ScreenVertices, v * sizeof(Vec3) + 20) &&
           TryBlock(SceneMesh.TexCoords, v * sizeof(TexCoord) + 20);
    MeshStore.DerivedVertexCapacity = static_cast<uint32_t>(v);
    MeshStore.DerivedFaceCapacity = static_cast<uint32_t>(f);
    if (!made) {
        FreeMesh();
    }
    return made;
}

void AllocateMesh() {
    if (!TryAllocateMesh()) {
        PlatformMessageBox("Startup failed.");
        std::exit(1);
    }
}

// Call it after the new counts are set: they size the derived arrays and are also recorded as the
// capacity of Vertices and Faces.
void AllocateDerivedArrays() {
    MeshStore.DerivedOnly = 1;
    AllocateMesh();
    MeshStore.DerivedOnly = 0;
}

void SetMeshCounts(uint32_t vertexCount, uint32_t faceCount) {
    SceneMesh.VertexCount = vertexCount;
    SceneMesh.FaceCount = faceCount;
}

// The old blocks are freed before the new ones are stored, so neither argument may be a current
// array.
void ReplaceMeshPoints(Vec3* vertices, Face* faces, uint32_t vertexCount, uint32_t faceCount) {
    std::free(SceneMesh.Vertices);
    std::free(SceneMesh.Faces);
    SceneMesh.Vertices = vertices;
    SceneMesh.Faces = faces;
    SetMeshCounts(vertexCount, faceCount);
}

// The smaller of the two holds for every per-vertex array. After a FreeMesh with DerivedOnly 1 the
// derived capacity is 0, and so is the answer.
uint32_t MeshVertexCapacity() {
    return MeshStore.VertexCapacity < MeshStore.DerivedVertexCapacity ? MeshStore.VertexCapacity : MeshStore.DerivedVertexCapacity;
}

uint32_t MeshFaceCapacity() {
    return MeshStore.FaceCapacity < MeshStore.DerivedFaceCapacity ? MeshStore.FaceCapacity : MeshStore.DerivedFaceCapacity;
}

void SetMeshAside() {
    ReleaseMeshSetAside();
    MeshStore.MeshAside = MeshAsideRecord{true, SceneMesh, MeshStore.VertexCapacity, MeshStore.FaceCapacity, MeshStore.DerivedVertexCapacity,
                                MeshStore.DerivedFaceCapacity};
    // The record now owns the arrays; clearing the pointers here keeps a later FreeMesh from
    // freeing them.
    SceneMesh = SceneMeshRecord{};
    MeshStore.VertexCapacity = MeshStore.FaceCapacity = MeshStore.DerivedVertexCapacity = MeshStore.DerivedFaceCapacity = 0;
}

void RestoreMeshSetAside() {
    if (!MeshStore.MeshAside.Held) {
        return;
    }
    const uint8_t derivedOnly = MeshStore.DerivedOnly;
    // With DerivedOnly 1, FreeMesh would keep the trial object's Vertices and Faces, and the
    // assignment below would lose their only pointers.
    MeshStore.DerivedOnly = 0;
    FreeMesh();
    MeshStore.DerivedOnly = derivedOnly;
    SceneMesh = MeshStore.MeshAside.Mesh;
    MeshStore.VertexCapacity = MeshStore.MeshAside.VertexCapacity;
    MeshStore.FaceCapacity = MeshStore.MeshAside.FaceCapacity;
    MeshStore.DerivedVertexCapacity = MeshStore.MeshAside.DerivedVertexCapacity;
    MeshStore.DerivedFaceCapacity = MeshStore.MeshAside.DerivedFaceCapacity;
    // Clearing Held hands ownership back; otherwise a later release would free arrays in use.
    MeshStore.MeshAside = MeshAsideRecord{};
}

void ReleaseMeshSetAside() {
    if (!MeshStore.MeshAside.Held) {
        return;
    }
    SceneMeshRecord& mesh = MeshStore.MeshAside.Mesh;
    // Names every array of SceneMeshRecord, so an array added there must be added here too. Null
    // entries are harmless to free.
    for (void* block : {static_cast<void*>(mesh.Vertices), static_cast<void*>(mesh.Faces),
                        static_cast<void*>(mesh.FaceNormals), static_cast<void*>(mesh.VertexNormals),
                        static_cast<void*>(mesh.ViewNormals), static_cast<void*>(mesh.ScreenVertices),
                        static_cast<void*>(mesh.TexCoords)}) {
        std::free(block);
    }
    MeshStore.MeshAside = MeshAsideRecord{};
}

void ResetSceneMesh() {
    // Must come before MeshStore is overwritten, which would drop the last pointers to the arrays
    // set aside.
    ReleaseMeshSetAside();
    MeshStore.DerivedOnly = 0;
    FreeMesh();
    SceneMesh = SceneMeshRecord{};
    MeshStore = MeshStoreRecord{};
}

}  // namespace quorvane
