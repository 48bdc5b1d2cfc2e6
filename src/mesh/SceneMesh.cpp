#include "mesh/SceneMesh.h"

#include <cstdlib>
#include <initializer_list>

#include "platform/Platform.h"

namespace quorvane {

SceneMeshRecord SceneMesh = {};
MeshStoreRecord MeshStore;

void* ZeroFilledBlock(size_t bytes) {
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) {
        PlatformMessageBox("Startup failed.");
        std::exit(1);
    }
    return block;
}

namespace {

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
    MeshStore.DerivedVertexCapacity = MeshStore.DerivedFaceCapacity = 0;
    if (MeshStore.DerivedOnly == 0) {
        Release(SceneMesh.Vertices);
        Release(SceneMesh.Faces);
        MeshStore.VertexCapacity = MeshStore.FaceCapacity = 0;
    }
}

void AllocateMesh() {
    const uint32_t v = SceneMesh.VertexCount;
    const uint32_t f = SceneMesh.FaceCount;
    FreeMesh();
    if (MeshStore.DerivedOnly == 0) {
        // The spare 20 bytes leave room for one element past the last and
        // for reading the last Vec3 as four floats.
        SceneMesh.Vertices = ZeroBlock<Vec3>(v * sizeof(Vec3) + 20);
        SceneMesh.Faces = ZeroBlock<Face>(f * sizeof(Face));
        MeshStore.VertexCapacity = v;
        MeshStore.FaceCapacity = f;
    } else {
        // Whoever replaced Vertices and Faces made them at least this large.
        MeshStore.VertexCapacity = v;
        MeshStore.FaceCapacity = f;
    }
    SceneMesh.FaceNormals = ZeroBlock<Vec3>(f * sizeof(Vec3));
    SceneMesh.VertexNormals = ZeroBlock<Vec3>(v * sizeof(Vec3));
    SceneMesh.ViewNormals = ZeroBlock<Vec3>(v * sizeof(Vec3));
    SceneMesh.ScreenVertices = ZeroBlock<Vec3>(v * sizeof(Vec3) + 20);
    SceneMesh.TexCoords = ZeroBlock<TexCoord>(v * sizeof(TexCoord) + 20);
    MeshStore.DerivedVertexCapacity = v;
    MeshStore.DerivedFaceCapacity = f;
}

void AllocateDerivedArrays() {
    MeshStore.DerivedOnly = 1;
    AllocateMesh();
    MeshStore.DerivedOnly = 0;
}

void SetMeshCounts(uint16_t vertexCount, uint16_t faceCount) {
    SceneMesh.VertexCount = vertexCount;
    SceneMesh.FaceCount = faceCount;
}

void ReplaceMeshPoints(Vec3* vertices, Face* faces, uint16_t vertexCount, uint16_t faceCount) {
    std::free(SceneMesh.Vertices);
    std::free(SceneMesh.Faces);
    SceneMesh.Vertices = vertices;
    SceneMesh.Faces = faces;
    SetMeshCounts(vertexCount, faceCount);
}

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
    SceneMesh = SceneMeshRecord{};
    MeshStore.VertexCapacity = MeshStore.FaceCapacity = MeshStore.DerivedVertexCapacity = MeshStore.DerivedFaceCapacity = 0;
}

void RestoreMeshSetAside() {
    if (!MeshStore.MeshAside.Held) {
        return;
    }
    const uint8_t derivedOnly = MeshStore.DerivedOnly;
    MeshStore.DerivedOnly = 0;
    FreeMesh();
    MeshStore.DerivedOnly = derivedOnly;
    SceneMesh = MeshStore.MeshAside.Mesh;
    MeshStore.VertexCapacity = MeshStore.MeshAside.VertexCapacity;
    MeshStore.FaceCapacity = MeshStore.MeshAside.FaceCapacity;
    MeshStore.DerivedVertexCapacity = MeshStore.MeshAside.DerivedVertexCapacity;
    MeshStore.DerivedFaceCapacity = MeshStore.MeshAside.DerivedFaceCapacity;
    MeshStore.MeshAside = MeshAsideRecord{};
}

void ReleaseMeshSetAside() {
    if (!MeshStore.MeshAside.Held) {
        return;
    }
    SceneMeshRecord& mesh = MeshStore.MeshAside.Mesh;
    for (void* block : {static_cast<void*>(mesh.Vertices), static_cast<void*>(mesh.Faces),
                        static_cast<void*>(mesh.FaceNormals), static_cast<void*>(mesh.VertexNormals),
                        static_cast<void*>(mesh.ViewNormals), static_cast<void*>(mesh.ScreenVertices),
                        static_cast<void*>(mesh.TexCoords)}) {
        std::free(block);
    }
    MeshStore.MeshAside = MeshAsideRecord{};
}

void ResetSceneMesh() {
    ReleaseMeshSetAside();
    MeshStore.DerivedOnly = 0;
    FreeMesh();
    SceneMesh = SceneMeshRecord{};
    MeshStore = MeshStoreRecord{};
}

}  // namespace quorvane
