// The 3DS reader: the triangle meshes of a 3DS file's bytes, merged into one
// object. No global state: safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mesh/MeshRead.h"
#include "mesh/SceneMesh.h"

namespace quorvane {

// The chunks of a 3DS file that the reader looks for and the writer
// (WriteObject.cpp) writes, each inside the one before.
enum ChunkId3ds : uint16_t {
    MainChunkId = 0x4D4D,
    EditorChunkId = 0x3D3D,
    NamedObjectChunkId = 0x4000,
    TriangleMeshChunkId = 0x4100,
    PointArrayChunkId = 0x4110,  // beside FaceArrayChunkId in the triangle mesh
    FaceArrayChunkId = 0x4120,
};

// Count pass over the size bytes at bytes: vertices and faces become the
// totals; false (both 0) for bytes that are not a 3DS file of exactly size
// bytes (the main chunk's length is the size), or whose totals exceed
// MaxObjectCount vertices or faces (then refusal, when given, tells which;
// otherwise it is None).
//
// The walk goes chunk by chunk and never leaves the chunk it searches in: the
// triangle mesh is sought inside its named object only (a light or camera
// object has none), the point and face arrays inside their triangle mesh
// only. A chunk header that does not fit, a length below 6 or a chunk that
// reaches past its parent ends the walk; what was found before it is kept. A
// point or face array whose count does not fit its chunk ends the walk too.
// A face whose indices are not all below its object's point count is passed
// over and not counted.
bool Count3dsMesh(const uint8_t* bytes, size_t size, uint32_t& vertices, uint32_t& faces,
                  CountRefusal* refusal = nullptr);
// Read pass: the count pass, then the same walk, storing the vertices of
// every object in file order into merged.Points and the faces into
// merged.Triangles with each index raised by the number of vertices of the
// objects before it. Loaded (also with no faces: the caller tells "no
// faces"), NoFaces for bytes the count pass refuses as no 3DS file,
// TooManyVertices or TooManyFaces, NoMemory when the arrays cannot be had,
// Cancelled when control asks (merged is then empty). control hears the
// bytes walked now and then.
MeshOutcome Read3dsMesh(const uint8_t* bytes, size_t size, MergedMesh& merged, const ReadControl* control = nullptr);

}  // namespace quorvane
