// The 3DS reader: the triangle meshes of ObjectFileBuffer, merged into one object.
#pragma once
#include <cstdint>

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

// Count pass: sets VertexCount and FaceCount to the totals; false (counts 0)
// for a buffer that is not a 3DS file of exactly ObjectFileSize bytes, or
// whose totals exceed MaxObjectCount vertices or faces (then refusal, when
// given, tells which; otherwise it is None).
//
// The walk goes chunk by chunk and never leaves the chunk it searches in: the
// triangle mesh is sought inside its named object only (a light or camera
// object has none), the point and face arrays inside their triangle mesh
// only. A chunk header that does not fit, a length below 6 or a chunk that
// reaches past its parent ends the walk; what was found before it is kept. A
// point or face array whose count does not fit its chunk ends the walk too.
// A face whose indices are not all below its object's point count is passed
// over and not counted.
bool Count3dsMesh(CountRefusal* refusal = nullptr);
// Read pass: the same walk, storing the vertices of every object in file
// order and the faces with each index raised by the number of vertices of
// the objects before it. Stores nothing when the count pass would fail or
// when the arrays allocated are smaller than its totals; sets the counts to
// what was stored.
void Read3dsMesh();

}  // namespace quorvane
