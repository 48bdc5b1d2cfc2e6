/*
 * Turns the bytes of a PLY file into one merged triangle object. The header is parsed first into a
 * list of elements with typed properties, and that list then drives the reading of the data, which
 * carries no marks of its own: a value's place follows from the counts and types before it. One
 * value source hides whether the data is text or binary in either byte order. The reading collects
 * vertices and polygons; helpers shared with the OBJ reader then split the polygons and join equal
 * corners. A step that does not end in Loaded stops the read, and its outcome is returned.
 */
#include "mesh/ReadPly.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "mesh/JoinCorners.h"
#include "mesh/ParseText.h"

namespace quorvane {

namespace {

constexpr size_t CheckEvery = 1 << 15;  // records between two looks at the cancel flag

enum class PlyType : uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };
enum class PlyFormat : uint8_t { Ascii, Little, Big };

// One property line of the header. The order of properties within an element is the order of their
// values in each record, so they must be kept as read.
struct PlyProperty {
    PlyType Type = PlyType::Float32;  // of the value, or of a list's entries
    bool List = false;
    // Meaningful when List is set: each record then holds a count of this type, followed by that
    // many entries of Type.
    PlyType CountType = PlyType::UInt8;
    std::string Name;
};

// One element line and the property lines after it. Count is the header's claim; ReadData checks
// it against the bytes left before it reserves memory or reads records.
struct PlyElement {
    std::string Name;
    uint64_t Count = 0;
    std::vector<PlyProperty> Properties;
};

// Bytes of one value in binary data. Text data does not use these sizes, since its values vary in
// length.
size_t SizeOf(PlyType type) {
    switch (type) {
        case PlyType::Int8:
        case PlyType::UInt8: return 1;
        case PlyType::Int16:
        case PlyType::UInt16: return 2;
        case PlyType::Int32:
        case PlyType::UInt32:
        case PlyType::Float32: return 4;
        case PlyType::Float64: return 8;
    }
    return 1;
}

// Maps a type word to its type. Both the C-style and the sized names are taken, so "uchar" and
// "uint8" give the same result; type is left alone when the word is unknown.
bool TypeOf(const TextWord& w, PlyType& type) {
    static const struct {
        const char* Name;
        PlyType Type;
    } names[] = {
        {"char", PlyType::Int8},     {"int8", PlyType::Int8},       {"uchar", PlyType::UInt8},   {"uint8", PlyType::UInt8},
        {"short", PlyType::Int16},   {"int16", PlyType::Int16},     {"ushort", PlyType::UInt16}, {"uint16", PlyType::UInt16},
        {"int", PlyType::Int32},     {"int32", PlyType::Int32},     {"uint", PlyType::UInt32},   {"uint32", PlyType::UInt32},
        {"float", PlyType::Float32}, {"float32", PlyType::Float32}, {"double", PlyType::Float64}, {"float64", PlyType::Float64},
    };
    for (const auto& n : names) {
        if (w.Is(n.Name)) {
            type = n.Type;
            return true;
        }
    }
    return false;
}

// One binary value as a double (every PLY type fits one exactly).
double BinaryValue(const uint8_t* p, PlyType type, bool big) {
    uint8_t b[8];
    const size_t n = SizeOf(type);
    // Big-endian bytes are reversed into little-endian order, and the copies below take b as the
    // machine's own order, so the result relies on a little-endian host. Big-endian 01 02 as Int16
    // becomes 02 01 in b, which reads as 258.
    if (big) {
        for (size_t i = 0; i < n; ++i) b[i] = p[n - 1 - i];
    } else {
        std::memcpy(b, p, n);
    }
    // The bytes are copied into a variable instead of being read through a cast pointer, because
    // packed records put values at addresses that need not be aligned for their type.
    switch (type) {
        case PlyType::Int8: return static_cast<int8_t>(b[0]);
        case PlyType::UInt8: return b[0];
        case PlyType::Int16: { int16_t v; std::memcpy(&v, b, 2); return v; }
        case PlyType::UInt16: { uint16_t v; std::memcpy(&v, b, 2); return v; }
        case PlyType::Int32: { int32_t v; std::memcpy(&v, b, 4); return v; }
        case PlyType::UInt32: { uint32_t v; std::memcpy(&v, b, 4); return v; }
        case PlyType::Float32: { float v; std::memcpy(&v, b, 4); return v; }
        case PlyType::Float64: { double v; std::memcpy(&v, b, 8); return v; }
    }
    return 0;
}

// A coordinate as a float: values beyond the floats become infinite (and
// are refused as such), where a plain conversion would be undefined.
float CoordinateOf(double d) {
    // A double of 1e39 exceeds the largest float, about 3.4e38, and becomes infinity. NaN and
    // infinite input skip this branch and convert as they are.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(d);
}

// A list's count or a face's index as an integer: false for a negative,
// fractional or non-finite value.
bool WholeOf(double d, uint64_t& value) {
    // The bound is 2 to the power 64, the first double that no longer fits the result; converting
    // it would be undefined. Written as a negated range so that NaN, which fails every comparison,
    // is refused too. 3.0 gives 3, while 2.5 and -1 are refused.
    if (!(d >= 0 && d < 18446744073709551616.0) || d != std::floor(d)) return false;
    value = static_cast<uint64_t>(d);
    return true;
}

// What ReadData needs to find its way: Elements in header order, which is also their order in the
// data, and DataStart as the offset of the first data byte from the start of the file.
struct Header {
    PlyFormat Format = PlyFormat::Ascii;
    std::vector<PlyElement> Elements;
    size_t DataStart = 0;
};

// Reads the header line by line, judging each by its first word and leaving the rest of the line
// to SkipLine. Expects that IsPly has accepted the bytes, as the first line is skipped unread.
// Unreadable always comes with a reason in error.
MeshOutcome ParseHeader(const uint8_t* bytes, size_t size, Header& header, std::string& error) {
    TextCursor t{reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(bytes) + size};
    SkipLine(t);  // "ply"
    bool formatSeen = false;
    for (;;) {
        if (t.At == t.End) {
            error = "a header without end_header";
            return MeshOutcome::Unreadable;
        }
        const TextWord w = NextWord(t);
        if (w.Is("end_header")) {
            SkipBlanks(t);
            // Takes just one line feed. Binary data starts right behind it, and its first byte may
            // itself have the value of a line feed or a blank.
            if (t.At < t.End && *t.At == '\n') ++t.At;
            header.DataStart = static_cast<size_t>(t.At - reinterpret_cast<const char*>(bytes));
            break;
        }
        if (w.Is("format")) {
            const TextWord f = NextWord(t);
            if (f.Is("ascii")) {
                header.Format = PlyFormat::Ascii;
            } else if (f.Is("binary_little_endian")) {
                header.Format = PlyFormat::Little;
            } else if (f.Is("binary_big_endian")) {
                header.Format = PlyFormat::Big;
            } else {
                error = "an unknown format";
                return MeshOutcome::Unreadable;
            }
            formatSeen = true;
        } else if (w.Is("element")) {
            const TextWord name = NextWord(t);
            int64_t count = 0;
            if (name.Size == 0 || !ParseInteger(t, count) || count < 0) {
                error = "an element without a count";
                return MeshOutcome::Unreadable;
            }
            header.Elements.push_back(PlyElement{std::string(name.Begin, name.Size), static_cast<uint64_t>(count), {}});
        } else if (w.Is("property")) {
            // A property belongs to the latest element line, so one has to exist before back() may
            // be used.
            if (header.Elements.empty()) {
                error = "a property before any element";
                return MeshOutcome::Unreadable;
            }
            PlyProperty p;
            TextWord type = NextWord(t);
            // A list line has one type more than a plain one: "property list uchar int
            // vertex_indices" gives the count type, the entry type and then the name, where
            // "property float x" has only type and name.
            if (type.Is("list")) {
                p.List = true;
                if (!TypeOf(NextWord(t), p.CountType)) {
                    error = "a list of an unknown count type";
                    return MeshOutcome::Unreadable;
                }
                type = NextWord(t);
            }
            const TextWord name = NextWord(t);
            if (!TypeOf(type, p.Type) || name.Size == 0) {
                error = "a property of an unknown type";
                return MeshOutcome::Unreadable;
            }
            p.Name.assign(name.Begin, name.Size);
            header.Elements.back().Properties.push_back(std::move(p));
        } else if (!(w.Is("comment") || w.Is("obj_info") || w.Size == 0)) {
            error = "a header line of an unknown kind";
            return MeshOutcome::Unreadable;
        }
        SkipLine(t);
    }
    if (!formatSeen) {
        error = "a header without a format";
        return MeshOutcome::Unreadable;
    }
    return MeshOutcome::Loaded;
}

// Where the object's values sit among an element's properties.
struct Roles {
    int X = -1, Y = -1, Z = -1;  // of the vertex element
    int Indices = -1;            // of the face element
};

// The data, one element after another, read by a source of values: binary
// (either byte order) or text.
class Values {
public:
    Values(const uint8_t* bytes, size_t size, size_t start, PlyFormat format)
        : Bytes(bytes), Size(size), At(start), Format(format),
          Text{reinterpret_cast<const char*>(bytes) + start, reinterpret_cast<const char*>(bytes) + size} {}

    // The next value of the type; false at the end of the data or, in
    // text, at something that is no number.
    bool Next(PlyType type, double& value) {
        if (Format == PlyFormat::Ascii) {
            if (type == PlyType::Float32) {
                float f;
                SkipSpace(Text);
                if (!ParseFloat(Text, f)) return false;
                value = f;
                return true;
            }
            SkipSpace(Text);
            return ParseDouble(Text, value);
        }
        const size_t n = SizeOf(type);
        if (Size - At < n) return false;
        value = BinaryValue(Bytes + At, type, Format == PlyFormat::Big);
        At += n;
        return true;
    }

    // As Next, keeping a float value as the float it is (a float property's
    // text read as strtof reads it, which a double and a second rounding
    // could miss).
    bool NextCoordinate(PlyType type, float& value) {
        if (Format == PlyFormat::Ascii && type == PlyType::Float32) {
            SkipSpace(Text);
            return ParseFloat(Text, value);
        }
        double d;
        if (!Next(type, d)) return false;
        value = CoordinateOf(d);
        return true;
    }

    // Passes over n values of the type.
    bool Skip(PlyType type, uint64_t n) {
        if (Format != PlyFormat::Ascii) {
            const uint64_t bytes = n * SizeOf(type);
            // The test of n comes first because n * SizeOf may wrap around for a huge count and
            // then look small; such an n is already larger than the file.
            if (n > Size || Size - At < bytes) return false;
            At += static_cast<size_t>(bytes);
            return true;
        }
        double ignored;
        // Text values have no fixed length, so passing over them means parsing each one. The loop
        // ends at the first failure, so a huge count costs no more than the data left.
        for (uint64_t i = 0; i < n; ++i) {
            if (!Next(type, ignored)) return false;
        }
        return true;
    }

    // Bytes left: the most values the data can still hold (a text value
    // takes at least one digit and one space, the last one digit).
    uint64_t Left() const {
        return Format == PlyFormat::Ascii ? static_cast<uint64_t>(Text.End - Text.At) : Size - At;
    }
    uint64_t Offset() const {
        return Format == PlyFormat::Ascii ? static_cast<uint64_t>(Text.At - reinterpret_cast<const char*>(Bytes)) : At;
    }

private:
    const uint8_t* Bytes;
    size_t Size;
    size_t At;
    PlyFormat Format;
    TextCursor Text;
};

// The least bytes one record of the element takes.
uint64_t LeastRecordBytes(const PlyElement& e, PlyFormat format) {
    uint64_t bytes = 0;
    for (const PlyProperty& p : e.Properties) bytes += format == PlyFormat::Ascii ? 1 : SizeOf(p.List ? p.CountType : p.Type);
    return bytes;
}

// Walks the elements in header order and reads every value of every record, wanted or not, since
// the next value's place depends on it. Vertices go to points, the corners of all polygons one
// after another to corners, and each polygon's corner count to sizes. Faces may come before
// vertices, as indices are not compared with the points here.
MeshOutcome ReadData(const Header& header, Values& values, std::vector<Vec3>& points, std::vector<uint32_t>& corners,
                     std::vector<uint32_t>& sizes, std::string& error, const ReadControl* control) {
    uint64_t triangles = 0;
    bool vertexRead = false, faceRead = false;
    std::vector<uint32_t> polygon;
    for (const PlyElement& e : header.Elements) {
        // The first element of each name supplies the geometry. A later one of the same name is
        // read past like any unknown element.
        const bool isVertex = !vertexRead && e.Name == "vertex";
        const bool isFace = !faceRead && e.Name == "face";
        Roles roles;
        // Finds the wanted properties once per element, so that the record loop compares positions
        // instead of names. Where a name appears twice, the first one counts.
        for (size_t k = 0; k < e.Properties.size(); ++k) {
            const PlyProperty& p = e.Properties[k];
            const int i = static_cast<int>(k);
            if (isVertex && !p.List) {
                if (p.Name == "x" && roles.X < 0) roles.X = i;
                if (p.Name == "y" && roles.Y < 0) roles.Y = i;
                if (p.Name == "z" && roles.Z < 0) roles.Z = i;
            }
            if (isFace && p.List && (p.Name == "vertex_indices" || p.Name == "vertex_index") && roles.Indices < 0) roles.Indices = i;
        }
        if (isVertex && (roles.X < 0 || roles.Y < 0 || roles.Z < 0)) {
            error = "a vertex element without x, y and z";
            return MeshOutcome::Unreadable;
        }
        const uint64_t least = LeastRecordBytes(e, header.Format);
        if (least == 0) continue;  // no properties: nothing in the data
        // Division avoids the overflow that Count times least could have. With 1200 bytes left and
        // 12 per record, 100 records pass and 101 are refused. This also bounds the reservations
        // below by the file's size.
        if (e.Count > values.Left() / least) {
            error = "an element of more records than the file holds";
            return MeshOutcome::Unreadable;
        }
        if (isVertex) {
            vertexRead = true;
            points.reserve(static_cast<size_t>(e.Count));
        }
        if (isFace) {
            faceRead = true;
            // Three corners a face is a guess that fits pure triangle meshes; larger polygons make
            // the vector grow.
            corners.reserve(static_cast<size_t>(e.Count) * 3);
            sizes.reserve(static_cast<size_t>(e.Count));
        }
        for (uint64_t r = 0; r < e.Count; ++r) {
            // The remainder is 0 at the first record too, so even a short element looks at the
            // cancel flag once.
            if (r % CheckEvery == 0 && ShouldStop(control, values.Offset())) return MeshOutcome::Cancelled;
            Vec3 point{0, 0, 0};
            for (size_t k = 0; k < e.Properties.size(); ++k) {
                const PlyProperty& p = e.Properties[k];
                const int i = static_cast<int>(k);
                if (!p.List) {
                    bool read = true;
                    if (isVertex && i == roles.X) {
                        read = values.NextCoordinate(p.Type, point.x);
                    } else if (isVertex && i == roles.Y) {
                        read = values.NextCoordinate(p.Type, point.y);
                    } else if (isVertex && i == roles.Z) {
                        read = values.NextCoordinate(p.Type, point.z);
                    } else {
                        read = values.Skip(p.Type, 1);
                    }
                    if (!read) {
                        error = "data that ends early or is no number";
                        return MeshOutcome::Unreadable;
                    }
                    continue;
                }
                double countValue = 0;
                uint64_t count = 0;
                if (!values.Next(p.CountType, countValue) || !WholeOf(countValue, count)) {
                    error = "a list without a count";
                    return MeshOutcome::Unreadable;
                }
                // Lists other than the face's indices still have to be passed over entry by entry
                // or byte by byte, or the following values would be read from the wrong place.
                if (!(isFace && i == roles.Indices)) {
                    if (!values.Skip(p.Type, count)) {
                        error = "a list that ends early";
                        return MeshOutcome::Unreadable;
                    }
                    continue;
                }
                // An entry takes at least one byte in either format, so a larger count cannot be
                // met and is refused before the polygon grows.
                if (count > values.Left()) {
                    error = "a list that ends early";
                    return MeshOutcome::Unreadable;
                }
                polygon.clear();
                for (uint64_t c = 0; c < count; ++c) {
                    double indexValue = 0;
                    uint64_t index = 0;
                    if (!values.Next(p.Type, indexValue)) {
                        error = "a list that ends early";
                        return MeshOutcome::Unreadable;
                    }
                    // No vertex element above MaxObjectCount gets this far, so an index of four
                    // times that limit cannot name a vertex. Smaller ones that are still too large
                    // are found when the polygons are split, once the points are known.
                    if (!WholeOf(indexValue, index) || index >= MaxObjectCount * uint64_t{4}) return MeshOutcome::BadIndex;
                    polygon.push_back(static_cast<uint32_t>(index));
                }
                // Polygons of one or two corners enclose no surface and are dropped, though their
                // indices were checked above. A polygon of n corners makes n - 2 triangles, so a
                // quad adds 2; testing the sum after each face stops the growth early.
                if (polygon.size() >= 3) {
                    corners.insert(corners.end(), polygon.begin(), polygon.end());
                    sizes.push_back(static_cast<uint32_t>(polygon.size()));
                    triangles += polygon.size() - 2;
                    if (triangles > MaxObjectCount) return MeshOutcome::TooManyFaces;
                }
            }
            if (isVertex) points.push_back(point);
        }
    }
    return MeshOutcome::Loaded;
}

}  // namespace

// Accepts "ply" followed by a line feed or by a carriage return and line feed. The size tests come
// before the bytes they guard, so shorter input, even empty, is answered with false.
bool IsPly(const uint8_t* bytes, size_t size) {
    return size >= 4 && std::memcmp(bytes, "ply", 3) == 0 && (bytes[3] == '\n' || (bytes[3] == '\r' && size >= 5 && bytes[4] == '\n'));
}

// Runs header, limits, data, splitting and joining in that order. merged and error are cleared
// first, so nothing of an earlier read survives a failure. Outcomes such as BadIndex or
// TooManyFaces leave error empty; the outcome itself is the reason.
MeshOutcome ReadPly(const uint8_t* bytes, size_t size, MergedMesh& merged, std::string& error, const ReadControl* control) {
    merged = MergedMesh{};
    error.clear();
    if (!IsPly(bytes, size)) {
        error = "no PLY signature";
        return MeshOutcome::Unreadable;
    }
    std::vector<Vec3> points;
    std::vector<uint32_t> corners, sizes, triangles;
    try {
        Header header;
        MeshOutcome outcome = ParseHeader(bytes, size, header, error);
        if (outcome != MeshOutcome::Loaded) return outcome;
        // The limits are applied to the header's counts before any data is read. They hold for
        // every element of these names, including a repeated one that ReadData would pass over.
        for (const PlyElement& e : header.Elements) {
            if (e.Name == "vertex" && e.Count > MaxObjectCount) return MeshOutcome::TooManyVertices;
            if (e.Name == "face" && e.Count > MaxObjectCount) return MeshOutcome::TooManyFaces;
        }
        Values values(bytes, size, header.DataStart, header.Format);
        outcome = ReadData(header, values, points, corners, sizes, error, control);
        if (outcome != MeshOutcome::Loaded) return outcome;
        outcome = SplitPolygons(points, corners, sizes, triangles);
        if (outcome != MeshOutcome::Loaded) return outcome;
        // Frees the corner list before the join allocates its own memory, which lowers the peak;
        // the triangles have replaced it by now. Assigning a new vector releases the storage,
        // where clear() would keep it.
        corners = std::vector<uint32_t>();
        return JoinIndexedTriangles(points, triangles, merged, control);
    } catch (const std::bad_alloc&) {
        return MeshOutcome::NoMemory;
    }
}

}  // namespace quorvane
