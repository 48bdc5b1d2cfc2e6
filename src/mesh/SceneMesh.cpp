#include "mesh/SceneMesh.h"

#include <cstdlib>
#include <initializer_list>

#include "platform/Platform.h"

namespace quorvane {

SceneMeshRecord SceneMesh = {};
MeshStoreRecord MeshStore;

namespace {

// Zero-filled block of bytes; a failure stops the program as at start-up.
template <typename T>
T* ZeroBlock(size_t bytes) {
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) {
        PlatformMessageBox("Startup failed.");
        std::exit(1);
    }
    return static_cast<T*>(block);
}

template <typename T>
void Release(T*& block) {
    std::free(block);
    block = nullptr;
}

}  // namespace

void FreeMesh() {
    Release(SceneMesh.FaceNormals);
    Release(SceneMesh.VertexNormals);
    Release(SceneMesh.ViewNormals);
    Release(SceneMesh.ScreenVertices);
    Release(SceneMesh.TexCoords);
    DerivedVertexCapacity = DerivedFaceCapacity = 0;
    if (DerivedOnly == 0) {
        Release(SceneMesh.Vertices);
        Release(SceneMesh.Faces);
        VertexCapacity = FaceCapacity = 0;
    }
}

void AllocateMesh() {
    const uint32_t v = SceneMesh.VertexCount;
    const uint32_t f = SceneMesh.FaceCount;
    FreeMesh();
    if (DerivedOnly == 0) {
        // The spare 20 bytes leave room for one element past the last and
        // for reading the last Vec3 as four floats.
        SceneMesh.Vertices = ZeroBlock<Vec3>(v * sizeof(Vec3) + 20);
        SceneMesh.Faces = ZeroBlock<Face>(f * sizeof(Face));
        VertexCapacity = v;
        FaceCapacity = f;
    } else {
        // Whoever replaced Vertices and Faces made them at least this large.
        VertexCapacity = v;
        FaceCapacity = f;
    }
    SceneMesh.FaceNormals = ZeroBlock<Vec3>(f * sizeof(Vec3));
    SceneMesh.VertexNormals = ZeroBlock<Vec3>(v * sizeof(Vec3));
    SceneMesh.ViewNormals = ZeroBlock<Vec3>(v * sizeof(Vec3));
    SceneMesh.ScreenVertices = ZeroBlock<Vec3>(v * sizeof(Vec3) + 20);
    SceneMesh.TexCoords = ZeroBlock<TexCoord>(v * sizeof(TexCoord) + 20);
    DerivedVertexCapacity = v;
    DerivedFaceCapacity = f;
}

uint32_t MeshVertexCapacity() {
    return VertexCapacity < DerivedVertexCapacity ? VertexCapacity : DerivedVertexCapacity;
}

uint32_t MeshFaceCapacity() {
    return FaceCapacity < DerivedFaceCapacity ? FaceCapacity : DerivedFaceCapacity;
}

void SetMeshAside() {
    ReleaseMeshSetAside();
    MeshAside = MeshAsideRecord{true, SceneMesh, VertexCapacity, FaceCapacity, DerivedVertexCapacity,
                                DerivedFaceCapacity};
    SceneMesh = SceneMeshRecord{};
    VertexCapacity = FaceCapacity = DerivedVertexCapacity = DerivedFaceCapacity = 0;
}

void RestoreMeshSetAside() {
    if (!MeshAside.Held) {
        return;
    }
    const uint8_t derivedOnly = DerivedOnly;
    DerivedOnly = 0;
    FreeMesh();
    DerivedOnly = derivedOnly;
    SceneMesh = MeshAside.Mesh;
    VertexCapacity = MeshAside.VertexCapacity;
    FaceCapacity = MeshAside.FaceCapacity;
    DerivedVertexCapacity = MeshAside.DerivedVertexCapacity;
    DerivedFaceCapacity = MeshAside.DerivedFaceCapacity;
    MeshAside = MeshAsideRecord{};
}

void ReleaseMeshSetAside() {
    if (!MeshAside.Held) {
        return;
    }
    SceneMeshRecord& mesh = MeshAside.Mesh;
    for (void* block : {static_cast<void*>(mesh.Vertices), static_cast<void*>(mesh.Faces),
                        static_cast<void*>(mesh.FaceNormals), static_cast<void*>(mesh.VertexNormals),
                        static_cast<void*>(mesh.ViewNormals), static_cast<void*>(mesh.ScreenVertices),
                        static_cast<void*>(mesh.TexCoords)}) {
        std::free(block);
    }
    MeshAside = MeshAsideRecord{};
}

}  // namespace quorvane
