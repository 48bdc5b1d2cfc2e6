// The one current object: two 32-bit counts and a set of parallel arrays.
// Every producer replaces the whole object; every consumer reads the arrays.
#pragma once
#include <cstddef>
#include <cstdint>

#include "maths/VecMath.h"

namespace quorvane {

// Three 0-based vertex indices; the face normal is (b - a) x (c - b).
struct Face {
    uint32_t Corner[3];
};

// The most vertices and the most faces an object may have; every reader
// refuses a file beyond them.
constexpr uint32_t MaxObjectCount = 16777216;
// Why a count pass refused a file: none, or the count that passed the limit.
enum class CountRefusal : uint8_t { None, Vertices, Faces };

// Two signed 16-bit texel coordinates, u (column) first.
struct TexCoord {
    int16_t u, v;
};

struct SceneMeshRecord {
    uint32_t VertexCount;
    uint32_t FaceCount;
    Vec3* Vertices;        // VertexCount entries + 20 spare bytes
    Face* Faces;           // FaceCount entries
    Vec3* FaceNormals;     // FaceCount entries
    Vec3* VertexNormals;   // VertexCount entries
    Vec3* ViewNormals;     // VertexCount entries, filled every frame
    Vec3* ScreenVertices;  // VertexCount entries + 20 spare bytes, filled every frame
    TexCoord* TexCoords;   // VertexCount entries + 20 spare bytes
};

extern SceneMeshRecord SceneMesh;

// VertexCount and FaceCount become the given counts; the arrays are left as
// they are (AllocateMesh makes them for the counts, a builder fills them).
void SetMeshCounts(uint32_t vertexCount, uint32_t faceCount);
// Vertices and Faces are freed and replaced by the heap blocks vertices and
// faces (std::malloc), which the object owns from now on, with the new
// counts; the derived arrays and the capacities are left alone.
void ReplaceMeshPoints(Vec3* vertices, Face* faces, uint32_t vertexCount, uint32_t faceCount);

// The object SetMeshAside took out, with its capacities.
struct MeshAsideRecord {
    bool Held = false;
    SceneMeshRecord Mesh = {};
    uint32_t VertexCapacity = 0, FaceCapacity = 0, DerivedVertexCapacity = 0, DerivedFaceCapacity = 0;
};
// The arrays' capacities and the object set aside.
struct MeshStoreRecord {
    // While 1, AllocateMesh and FreeMesh leave Vertices and Faces alone.
    uint8_t DerivedOnly = 0;
    uint32_t VertexCapacity = 0;
    uint32_t FaceCapacity = 0;
    uint32_t DerivedVertexCapacity = 0;
    uint32_t DerivedFaceCapacity = 0;
    MeshAsideRecord MeshAside;
};
extern MeshStoreRecord MeshStore;
// AllocateMesh for the derived arrays only (DerivedOnly 1 meanwhile), after
// a change that replaced Vertices and Faces itself.
void AllocateDerivedArrays();

// Creates zero-filled arrays for the current counts, releasing the previous
// object's arrays first (only the derived ones while DerivedOnly is 1).
// Stops the program with "Startup failed." when memory cannot be had.
void AllocateMesh();
// AllocateMesh for an object read from a file: false, with no arrays at all
// and the counts left as they were, when the memory cannot be had.
bool TryAllocateMesh();

// Releases the derived arrays, and Vertices and Faces unless DerivedOnly is 1.
void FreeMesh();

// A zero-filled block of bytes (room for one when bytes is 0) for the
// object's arrays or the work on them, released with std::free. A failure
// stops the program with "Startup failed.", as at start-up.
void* ZeroFilledBlock(size_t bytes);
template <typename T>
T* ZeroBlock(size_t bytes) {
    return static_cast<T*>(ZeroFilledBlock(bytes));
}

// Capacity in vertices and faces of the arrays currently allocated.
uint32_t MeshVertexCapacity();
uint32_t MeshFaceCapacity();

// An object set aside while another is tried: SetMeshAside moves the current
// arrays and counts out of SceneMesh (which is left empty), RestoreMeshSetAside
// puts them back exactly, releasing whatever was made in between, and
// ReleaseMeshSetAside frees them for good. One object at a time.
void SetMeshAside();
void RestoreMeshSetAside();
void ReleaseMeshSetAside();

// No object: the arrays of the current object and of the one set aside
// released, the counts 0, DerivedOnly 0, as before the first object.
void ResetSceneMesh();

}  // namespace quorvane
