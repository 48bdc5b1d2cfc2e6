#include "mesh/WriteObject.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "mesh/Read3ds.h"
#include "mesh/SceneMesh.h"
#include "platform/Platform.h"

namespace quorvane {

ObjectSavingRecord ObjectSaving;

namespace {

// The fixed pieces of the ASC text. CR LF ends every line.
constexpr char AscHeader[] =
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\n"
    "Named Object: \"Object01\"\r\n"
    "Tri-mesh, Vertices:  ";
constexpr char AscFaceCount[] = " Faces:  ";
constexpr char AscCountsEnd[] = " \r\nVertex list: \r\n";
constexpr char AscVertex[] = "Vertex  ";
constexpr char AscX[] = ":  X:  ";
constexpr char AscY[] = " Y:  ";
constexpr char AscZ[] = " Z:  ";
constexpr char AscLineEnd[] = "\r\n";
constexpr char AscFaceList[] = "Face list: \r\n";
constexpr char AscFace[] = "Face ";
constexpr char AscA[] = ":    A: ";
constexpr char AscB[] = "  B:  ";
constexpr char AscC[] = " C: ";
constexpr char AscFaceEnd[] = "  AB:1 BC:1 CA:1  \r\nMaterial:\"r0g0b255a255\"\r\n";

// Leaves out the closing zero. Being constexpr, it serves the size limits below at compile time as
// well as Put at run time.
constexpr size_t Length(const char* text) {
    size_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

constexpr size_t UnsignedDigitsMax = 10;     // 4294967295
constexpr size_t CoordinateCharsMax = 17;    // 2147483647.999999
// Counts, numbers and corners are 32-bit: a corner that names no vertex of
// the object is saved as it is, at up to ten digits.
constexpr size_t IndexDigitsMax = UnsignedDigitsMax;

constexpr size_t HeaderBytesMax = Length(AscHeader) + IndexDigitsMax + Length(AscFaceCount) + IndexDigitsMax +
                                  Length(AscCountsEnd) + Length(AscFaceList);
// Comes to 83 bytes: 32 of fixed text and line end... 5 for the index and 51 for three
// coordinates. A longer label is counted by itself, but a wider number format needs its limit
// above raised.
constexpr size_t VertexLineBytesMax = Length(AscVertex) + IndexDigitsMax + Length(AscX) + Length(AscY) +
                                      Length(AscZ) + Length(AscLineEnd) + 3 * CoordinateCharsMax;
constexpr size_t FaceLinesBytesMax = Length(AscFace) + IndexDigitsMax + Length(AscA) + Length(AscB) + Length(AscC) +
                                     3 * IndexDigitsMax + Length(AscFaceEnd);

char* Put(const char* text, char* out) {
    const size_t n = Length(text);
    std::memcpy(out, text, n);
    return out + n;
}

// Low byte first whatever the machine's own order: 0x4D3E is stored as 3E 4D.
uint8_t* PutU16(uint16_t value, uint8_t* out) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    return out + 2;
}

uint8_t* PutU32(uint32_t value, uint8_t* out) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return out + 4;
}

// The length covers the chunk's own 6 header bytes as well as everything nested in it.
uint8_t* PutChunkHeader(uint16_t id, uint32_t length, uint8_t* out) {
    return PutU32(length, PutU16(id, out));
}

// Replaces the file with bytes; false with the reason when it was not.
bool WriteWholeFile(const char* name, const void* bytes, size_t size, std::string* reason) {
    std::string why;
    const bool saved = PlatformReplaceFile(name, bytes, size, why);
    if (!saved && reason != nullptr) {
        *reason = why;
    }
    return saved;
}

}  // namespace

// An upper limit, not the exact size: every number is counted at its greatest width. There is no
// room for a closing zero, as the text is written by its length.
size_t AscTextCapacity(uint32_t vertexCount, uint32_t faceCount) {
    return HeaderBytesMax + vertexCount * VertexLineBytesMax + faceCount * FaceLinesBytesMax;
}

// Division yields the last digit first, so 305 is collected as 5, 0, 3 and then copied out
// backwards. The do loop runs at least once, which gives 0 its single digit.
char* FormatUnsigned(uint32_t value, char* out) {
    char digits[UnsignedDigitsMax];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

// The byte before out must belong to the caller and be free to overwrite, since a minus sign goes
// there. The axis labels end in two blanks for this: -1.5 after "X:  " becomes "X: -1.5", with the
// digits in the same column as for a positive value.
char* FormatCoordinate(float value, char* out) {
    // A non-number has no digits to give; it reads back as zero.
    if (std::isnan(value)) {
        return Put("0.0", out);
    }
    // signbit is also true for negative zero, which is written as -0.0.
    if (std::signbit(value)) {
        out[-1] = '-';
    }
    // The integer part must fit 32 bits; larger magnitudes (which the frame
    // transform does not produce) are written as the largest that does.
    const long double magnitude = std::fabs(static_cast<long double>(value));
    // Infinity ends here too; its sign is already in place.
    if (magnitude >= 2147483648.0L) {
        return Put("2147483647.0", out);
    }
    const uint32_t whole = static_cast<uint32_t>(magnitude);
    out = FormatUnsigned(whole, out);
    *out++ = '.';
    // Each digit is the truncated integer part of ten times what is left;
    // nothing is rounded up. A float's fraction has at most 24 significant
    // bits, so the six steps stay exact in extended precision.
    long double fraction = magnitude - whole;
    // The test for zero comes after the digit is written, so at least one decimal always appears:
    // 3 gives 3.0 and 2.25 gives 2.25. The float nearest 0.1 leaves a remainder after every step
    // and gives 0.100000.
    for (int i = 0; i < 6; ++i) {
        fraction *= 10;
        const int digit = static_cast<int>(fraction);
        fraction -= digit;
        *out++ = static_cast<char>('0' + digit);
        if (fraction == 0) {
            break;
        }
    }
    return out;
}

bool WriteAscObject(std::string* reason) {
    const uint32_t vertexCount = SceneMesh.VertexCount;
    const uint32_t faceCount = SceneMesh.FaceCount;
    const size_t capacity = AscTextCapacity(vertexCount, faceCount);
    ObjectSaving.AscTextBuffer = static_cast<char*>(std::malloc(capacity));
    if (ObjectSaving.AscTextBuffer == nullptr) {
        if (reason != nullptr) {
            *reason = std::strerror(ENOMEM);
        }
        return false;
    }
    char* out = Put(AscHeader, ObjectSaving.AscTextBuffer);
    out = FormatUnsigned(vertexCount, out);
    out = Put(AscFaceCount, out);
    out = FormatUnsigned(faceCount, out);
    out = Put(AscCountsEnd, out);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const Vec3& v = SceneMesh.ScreenVertices[i];
        out = Put(AscVertex, out);
        out = FormatUnsigned(i, out);
        out = FormatCoordinate(v.x, Put(AscX, out));
        out = FormatCoordinate(v.y, Put(AscY, out));
        out = FormatCoordinate(v.z, Put(AscZ, out));
        out = Put(AscLineEnd, out);
    }
    out = Put(AscFaceList, out);
    for (uint32_t j = 0; j < faceCount; ++j) {
        const Face& face = SceneMesh.Faces[j];
        out = Put(AscFace, out);
        out = FormatUnsigned(j, out);
        out = FormatUnsigned(face.Corner[0], Put(AscA, out));
        out = FormatUnsigned(face.Corner[1], Put(AscB, out));
        out = FormatUnsigned(face.Corner[2], Put(AscC, out));
        out = Put(AscFaceEnd, out);
    }
    const size_t size = static_cast<size_t>(out - ObjectSaving.AscTextBuffer);
    const bool saved = WriteWholeFile("object.asc", ObjectSaving.AscTextBuffer, size, reason);
    std::free(ObjectSaving.AscTextBuffer);
    ObjectSaving.AscTextBuffer = nullptr;
    return saved;
}

namespace {

constexpr uint32_t MaxPartCount = 65535;  // vertices and faces of one 3DS object

// A coordinate as the file keeps it: bit for bit, but a coordinate that is
// not finite (a vertex of a file that had none) is saved as the text reads
// back: a non-number as 0, an infinity as 2^31 with its sign.
uint8_t* PutCoordinates(const Vec3& v, uint8_t* out) {
    for (const float shown : {v.x, v.y, v.z}) {
        const float coordinate = std::isnan(shown)   ? 0.0f
                                 : std::isinf(shown) ? std::copysign(2147483648.0f, shown)
                                                     : shown;
        uint32_t bits;
        std::memcpy(&bits, &coordinate, sizeof(bits));
        out = PutU32(bits, out);
    }
    return out;
}

// The object within 65535 vertices and faces: one mesh object with an
// empty name, the vertices and faces as stored.
bool WriteOne3dsObject(std::string* reason) {
    const uint32_t vertexCount = SceneMesh.VertexCount;
    const uint32_t faceCount = SceneMesh.FaceCount;
    const uint32_t total = 41 + 12 * vertexCount + 8 * faceCount;
    uint8_t* out = PutChunkHeader(MainChunkId, total, ObjectSaving.Save3dsBuffer);
    out = PutChunkHeader(EditorChunkId, total - 6, out);
    out = PutChunkHeader(NamedObjectChunkId, total - 12, out);
    *out++ = 0;  // the object's name: empty
    out = PutChunkHeader(TriangleMeshChunkId, total - 19, out);
    out = PutChunkHeader(PointArrayChunkId, 8 + 12 * vertexCount, out);
    out = PutU16(static_cast<uint16_t>(vertexCount), out);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        out = PutCoordinates(SceneMesh.ScreenVertices[i], out);
    }
    out = PutChunkHeader(FaceArrayChunkId, 8 + 8 * faceCount, out);
    out = PutU16(static_cast<uint16_t>(faceCount), out);
    for (uint32_t j = 0; j < faceCount; ++j) {
        const Face& face = SceneMesh.Faces[j];
        out = PutU16(static_cast<uint16_t>(face.Corner[0]), out);
        out = PutU16(static_cast<uint16_t>(face.Corner[1]), out);
        out = PutU16(static_cast<uint16_t>(face.Corner[2]), out);
        out = PutU16(0, out);  // face flags
    }
    return WriteWholeFile("object.3ds", ObjectSaving.Save3dsBuffer, total, reason);
}

// One mesh object of a larger object: the faces first .. end - 1 that can
// be saved (Faces of them) and the vertices they use, in the order of first
// use.
struct SavedPart {
    uint32_t First, End, Vertices, Faces;
};

// The bytes of a part's named object chunk (its name is empty).
uint64_t PartBytes(const SavedPart& part) {
    return 7 + 6 + 8 + 12 * uint64_t{part.Vertices} + 8 + 8 * uint64_t{part.Faces};
}

}  // namespace

bool Write3dsObject(std::string* reason) {
    const uint32_t vertexCount = SceneMesh.VertexCount;
    const uint32_t faceCount = SceneMesh.FaceCount;
    ObjectSaving.SavedObjects = 1;
    // A corner past 16 bits names no vertex of an object within the counts,
    // and one mesh object could only save it cut to another vertex.
    const auto narrowCorners = [faceCount] {
        return std::all_of(SceneMesh.Faces, SceneMesh.Faces + faceCount, [](const Face& f) {
            return (f.Corner[0] | f.Corner[1] | f.Corner[2]) <= 0xFFFF;
        });
    };
    if (vertexCount <= MaxPartCount && faceCount <= MaxPartCount && narrowCorners()) {
        return WriteOne3dsObject(reason);
    }
    // Too many for 16-bit counts and indices: the faces in stored order,
    // cut into runs of at most 65535 faces that use at most 65535
    // vertices; each run is a mesh object with its own vertex list, the
    // vertices that runs share repeated in each. A reader that merges the
    // objects gets the same triangles in the same order. A face that names
    // a vertex the object does not have cannot be saved and is left out.
    const auto fail = [reason] {
        if (reason != nullptr) *reason = std::strerror(ENOMEM);
        return false;
    };
    std::vector<uint32_t> partOf, localOf;
    std::vector<SavedPart> parts;
    try {
        partOf.assign(vertexCount, 0);  // 1 + the last part that used the vertex
        localOf.assign(vertexCount, 0);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    SavedPart part{0, 0, 0, 0};
    const auto valid = [vertexCount](const Face& f) {
        return f.Corner[0] < vertexCount && f.Corner[1] < vertexCount && f.Corner[2] < vertexCount;
    };
    const auto number = [&] { return static_cast<uint32_t>(parts.size()) + 1; };
    // The vertices of face that the part being filled does not hold yet.
    const auto unmet = [&](const Face& face) {
        uint32_t count = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = face.Corner[k];
            const bool again = (k >= 1 && v == face.Corner[0]) || (k == 2 && v == face.Corner[1]);
            if (partOf[v] != number() && !again) ++count;
        }
        return count;
    };
    for (uint32_t j = 0; j < faceCount; ++j) {
        const Face& face = SceneMesh.Faces[j];
        if (!valid(face)) continue;
        uint32_t added = unmet(face);
        if (part.Faces == MaxPartCount || part.Vertices + added > MaxPartCount) {
            parts.push_back(part);
            part = SavedPart{j, j, 0, 0};
            added = unmet(face);  // a new part holds none of them
        }
        for (const uint32_t v : face.Corner) partOf[v] = number();
        part.Vertices += added;
        part.Faces += 1;
        part.End = j + 1;
    }
    parts.push_back(part);
    uint64_t total = 12;
    for (const SavedPart& p : parts) total += PartBytes(p);
    if (total > UINT32_MAX) return fail();
    uint8_t* image = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(total)));
    if (image == nullptr) return fail();
    uint8_t* out = PutChunkHeader(MainChunkId, static_cast<uint32_t>(total), image);
    out = PutChunkHeader(EditorChunkId, static_cast<uint32_t>(total - 6), out);
    std::fill(partOf.begin(), partOf.end(), 0u);
    for (uint32_t p = 0; p < parts.size(); ++p) {
        const SavedPart& run = parts[p];
        const uint32_t bytes = static_cast<uint32_t>(PartBytes(run));
        out = PutChunkHeader(NamedObjectChunkId, bytes, out);
        *out++ = 0;  // the object's name: empty
        out = PutChunkHeader(TriangleMeshChunkId, bytes - 7, out);
        out = PutChunkHeader(PointArrayChunkId, 8 + 12 * run.Vertices, out);
        out = PutU16(static_cast<uint16_t>(run.Vertices), out);
        uint32_t next = 0;
        for (uint32_t j = run.First; j < run.End; ++j) {
            const Face& face = SceneMesh.Faces[j];
            if (!valid(face)) continue;
            for (const uint32_t v : face.Corner) {
                if (partOf[v] == p + 1) continue;
                partOf[v] = p + 1;
                localOf[v] = next++;
                out = PutCoordinates(SceneMesh.ScreenVertices[v], out);
            }
        }
        out = PutChunkHeader(FaceArrayChunkId, 8 + 8 * run.Faces, out);
        out = PutU16(static_cast<uint16_t>(run.Faces), out);
        for (uint32_t j = run.First; j < run.End; ++j) {
            const Face& face = SceneMesh.Faces[j];
            if (!valid(face)) continue;
            for (const uint32_t v : face.Corner) out = PutU16(static_cast<uint16_t>(localOf[v]), out);
            out = PutU16(0, out);  // face flags
        }
    }
    ObjectSaving.SavedObjects = static_cast<uint32_t>(parts.size());
    const bool saved = WriteWholeFile("object.3ds", image, static_cast<size_t>(total), reason);
    std::free(image);
    return saved;
}

bool SaveObjectFiles() {
    std::string report;
    const auto note = [&report](const char* name, const std::string& reason) {
        const std::string line = std::string("cannot save ") + name + ": " + reason;
        std::fprintf(stderr, "quorvane: %s\n", line.c_str());
        report += (report.empty() ? "" : "; ") + line;
    };
    if (SceneMesh.FaceCount == 0) {
        // Nothing to draw is nothing worth keeping: files saved before stay.
        note("object.asc and object.3ds", "the object has no faces");
        std::snprintf(ObjectSaving.SaveReport, sizeof(ObjectSaving.SaveReport), "%s", report.c_str());
        return false;
    }
    std::string reason;
    const bool asc = WriteAscObject(&reason);
    if (!asc) {
        note("object.asc", reason);
    }
    const bool image = Write3dsObject(&reason);
    if (!image) {
        note("object.3ds", reason);
    }
    std::snprintf(ObjectSaving.SaveReport, sizeof(ObjectSaving.SaveReport), "%s", report.c_str());
    return asc && image;
}

void ResetObjectSaving() {
    std::free(ObjectSaving.AscTextBuffer);
    ObjectSaving.AscTextBuffer = nullptr;
    std::memset(ObjectSaving.Save3dsBuffer, 0, sizeof(ObjectSaving.Save3dsBuffer));
    std::memset(ObjectSaving.SaveReport, 0, sizeof(ObjectSaving.SaveReport));
    ObjectSaving.SavedObjects = 0;
}

}  // namespace quorvane
