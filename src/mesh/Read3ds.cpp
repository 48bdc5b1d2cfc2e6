#include "mesh/Read3ds.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "mesh/SceneMesh.h"

namespace quorvane {

namespace {

constexpr size_t ChunkHeaderSize = 6;
constexpr size_t ArrayHeadSize = 8;  // chunk header and the 16-bit count
constexpr size_t PointRecordSize = 12;
constexpr size_t FaceRecordSize = 8;
constexpr uint32_t MaxTotal = MaxObjectCount;

// A chunk as offsets into the buffer: End = Start + its length.
struct Chunk {
    uint16_t Id;
    size_t Start;
    size_t End;
};

// How a search or an object ended.
enum class WalkStep : uint8_t {
    Found,     // the chunk looked for, or an object read
    NotFound,  // the parent ended without it; the walk goes on behind the parent
    Broken,    // a chunk that does not fit: the walk ends here, keeping what it has
    Refused,   // the totals passed MaxObjectCount: the file is refused
};

// How often, in records, the read pass reports and looks for a cancel.
constexpr uint32_t ControlStep = 65536;

// One pass over the file's bytes. The count pass and the read pass run the
// same code; only Store differs, so they take the same decisions.
struct MeshWalk {
    const uint8_t* Data;
    size_t Size;
    MergedMesh* Store;  // null for the count pass
    const ReadControl* Control;
    bool Cancelled;
    uint32_t VertexTotal;
    uint32_t FaceTotal;
    uint32_t VertexBase;  // vertices of the objects read before the current one
    CountRefusal Refusal; // why the walk was refused
};

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The chunk at position, which must lie wholly inside [position, parentEnd).
// All offsets are size_t and only compared after subtraction, so nothing wraps.
bool ReadChunk(const uint8_t* data, size_t position, size_t parentEnd, Chunk& chunk) {
    if (position > parentEnd || parentEnd - position < ChunkHeaderSize) {
        return false;
    }
    const uint32_t length = ReadU32(data + position + 2);
    if (length < ChunkHeaderSize || length > parentEnd - position) {
        return false;
    }
    chunk = Chunk{ReadU16(data + position), position, position + length};
    return true;
}

// Steps over the chunks from position up to parentEnd until one with the id.
WalkStep FindChunk(const uint8_t* data, size_t position, size_t parentEnd, uint16_t id, Chunk& chunk) {
    while (position < parentEnd) {
        if (!ReadChunk(data, position, parentEnd, chunk)) {
            return WalkStep::Broken;
        }
        if (chunk.Id == id) {
            return WalkStep::Found;
        }
        position = chunk.End;
    }
    return WalkStep::NotFound;
}

// The count of a point or face array and whether its records fit the chunk.
bool ArrayCount(const uint8_t* data, const Chunk& chunk, size_t recordSize, uint32_t& count) {
    const size_t length = chunk.End - chunk.Start;
    if (length < ArrayHeadSize) {
        return false;
    }
    count = ReadU16(data + chunk.Start + ChunkHeaderSize);
    return count <= (length - ArrayHeadSize) / recordSize;
}

float ReadFloat(const uint8_t* p) { return std::bit_cast<float>(ReadU32(p)); }

// One named object: its name, then its triangle mesh with the point array and,
// behind that, the face array. An object without a mesh (a light, a camera)
// or a mesh without points adds nothing.
WalkStep ReadNamedObject(MeshWalk& walk, const Chunk& object) {
    const uint8_t* data = walk.Data;
    const size_t nameStart = object.Start + ChunkHeaderSize;
    const void* zero = std::memchr(data + nameStart, 0, object.End - nameStart);
    if (zero == nullptr) {
        // An unterminated name: the object's sub-chunks cannot be found.
        return WalkStep::NotFound;
    }
    const size_t afterName = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) + 1;

    Chunk mesh{};
    WalkStep step = FindChunk(data, afterName, object.End, TriangleMeshChunkId, mesh);
    if (step != WalkStep::Found) {
        return step;
    }
    Chunk points{};
    step = FindChunk(data, mesh.Start + ChunkHeaderSize, mesh.End, PointArrayChunkId, points);
    if (step != WalkStep::Found) {
        return step;
    }
    uint32_t pointCount = 0;
    if (!ArrayCount(data, points, PointRecordSize, pointCount)) {
        return WalkStep::Broken;
    }
    if (walk.VertexTotal + pointCount > MaxTotal) {
        walk.Refusal = CountRefusal::Vertices;
        return WalkStep::Refused;
    }
    if (walk.Store != nullptr) {
        const uint8_t* record = data + points.Start + ArrayHeadSize;
        Vec3* slot = walk.Store->Points.data() + walk.VertexTotal;
        for (uint32_t i = 0; i < pointCount; ++i, record += PointRecordSize, ++slot) {
            *slot = Vec3{ReadFloat(record), ReadFloat(record + 4), ReadFloat(record + 8)};
        }
        if (ShouldStop(walk.Control, points.End)) {
            walk.Cancelled = true;
            return WalkStep::Refused;
        }
    }
    walk.VertexTotal += pointCount;

    // Between the point array and the face array lie point flags, mapping
    // coordinates and the local axes; they are stepped over.
    Chunk faces{};
    step = FindChunk(data, points.End, mesh.End, FaceArrayChunkId, faces);
    if (step == WalkStep::Found) {
        uint32_t faceCount = 0;
        if (!ArrayCount(data, faces, FaceRecordSize, faceCount)) {
            return WalkStep::Broken;
        }
        const uint8_t* record = data + faces.Start + ArrayHeadSize;
        for (uint32_t j = 0; j < faceCount; ++j, record += FaceRecordSize) {
            const uint16_t a = ReadU16(record);
            const uint16_t b = ReadU16(record + 2);
            const uint16_t c = ReadU16(record + 4);
            // The flags word at record + 6 is dropped. A face must stay inside
            // its own object, or it would reach into a neighbour's vertices
            // or past the array.
            if (a >= pointCount || b >= pointCount || c >= pointCount) {
                continue;
            }
            if (walk.FaceTotal >= MaxTotal) {
                walk.Refusal = CountRefusal::Faces;
                return WalkStep::Refused;
            }
            if (walk.Store != nullptr) {
                // The sums stay below VertexTotal <= MaxTotal.
                walk.Store->Triangles[walk.FaceTotal] = Face{{a + walk.VertexBase, b + walk.VertexBase, c + walk.VertexBase}};
                if ((j + 1) % ControlStep == 0 && ShouldStop(walk.Control, static_cast<size_t>(record - data))) {
                    walk.Cancelled = true;
                    return WalkStep::Refused;
                }
            }
            ++walk.FaceTotal;
        }
    } else if (step == WalkStep::Broken) {
        return step;
    }
    walk.VertexBase = walk.VertexTotal;
    return WalkStep::Found;
}

// The whole walk; false when the file is refused (the totals are then unusable).
bool Walk3ds(MeshWalk& walk) {
    const uint8_t* data = walk.Data;
    const size_t size = walk.Size;
    if (data == nullptr || size < ChunkHeaderSize || ReadU16(data) != MainChunkId || ReadU32(data + 2) != size) {
        return false;
    }
    // The main chunk's length is the file size: the end of data.
    Chunk editor{};
    if (FindChunk(data, ChunkHeaderSize, size, EditorChunkId, editor) != WalkStep::Found) {
        return true;
    }
    // The objects are the editor's named-object chunks; everything else in
    // it (materials, settings) and behind it (keyframes) is passed over.
    size_t position = editor.Start + ChunkHeaderSize;
    while (position < editor.End) {
        Chunk chunk{};
        if (!ReadChunk(data, position, editor.End, chunk)) {
            return true;
        }
        position = chunk.End;
        if (chunk.Id != NamedObjectChunkId) {
            continue;
        }
        const WalkStep step = ReadNamedObject(walk, chunk);
        if (step == WalkStep::Refused) {
            return false;
        }
        if (step == WalkStep::Broken) {
            return true;
        }
    }
    return true;
}

}  // namespace

bool Count3dsMesh(const uint8_t* bytes, size_t size, uint32_t& vertices, uint32_t& faces, CountRefusal* refusal) {
    vertices = faces = 0;
    MeshWalk walk{bytes, size, nullptr, nullptr, false, 0, 0, 0, CountRefusal::None};
    const bool sound = Walk3ds(walk);
    if (refusal != nullptr) *refusal = walk.Refusal;
    if (!sound) {
        return false;
    }
    vertices = walk.VertexTotal;
    faces = walk.FaceTotal;
    return true;
}

MeshOutcome Read3dsMesh(const uint8_t* bytes, size_t size, MergedMesh& merged, const ReadControl* control) {
    merged = MergedMesh{};
    uint32_t vertices = 0;
    uint32_t faces = 0;
    CountRefusal refusal = CountRefusal::None;
    if (!Count3dsMesh(bytes, size, vertices, faces, &refusal)) {
        return refusal == CountRefusal::Vertices ? MeshOutcome::TooManyVertices
               : refusal == CountRefusal::Faces  ? MeshOutcome::TooManyFaces
                                                 : MeshOutcome::NoFaces;
    }
    if (ShouldStop(control, 0)) {
        return MeshOutcome::Cancelled;
    }
    try {
        merged.Points.resize(vertices);
        merged.Triangles.resize(faces);
    } catch (const std::bad_alloc&) {
        merged = MergedMesh{};
        return MeshOutcome::NoMemory;
    }
    // The same walk stores exactly what the count pass counted.
    MeshWalk read{bytes, size, &merged, control, false, 0, 0, 0, CountRefusal::None};
    Walk3ds(read);
    if (read.Cancelled) {
        merged = MergedMesh{};
        return MeshOutcome::Cancelled;
    }
    ShouldStop(control, size);
    return MeshOutcome::Loaded;
}

}  // namespace quorvane
