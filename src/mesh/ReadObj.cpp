#include "mesh/ReadObj.h"

#include <cstring>
#include <new>
#include <vector>

#include "mesh/JoinCorners.h"
#include "mesh/ParseText.h"

namespace quorvane {

namespace {

constexpr size_t CheckEvery = 1 << 16;  // lines between two looks at the cancel flag

// The text with every backslash that ends a line, and that line end, made
// blanks: one long line, as the statement means. Empty when there is none
// (the usual case, which costs one search for a backslash).
std::string JoinContinuedLines(const char* text, size_t size) {
    std::string joined;
    const void* first = std::memchr(text, '\\', size);
    if (first == nullptr) return joined;
    joined.assign(text, size);
    for (size_t i = static_cast<size_t>(static_cast<const char*>(first) - text); i < size; ++i) {
        if (joined[i] != '\\') continue;
        size_t j = i + 1;
        if (j < size && joined[j] == '\r') ++j;
        if (j < size && joined[j] == '\n') {
            for (size_t k = i; k <= j; ++k) joined[k] = ' ';
            i = j;
        }
    }
    return joined;
}

bool AtStatementEnd(const TextCursor& t) { return t.At == t.End || *t.At == '\n' || *t.At == '#'; }

struct Parsed {
    std::vector<Vec3> Points;
    std::vector<uint32_t> Corners;  // of every polygon, one after another
    std::vector<uint32_t> Sizes;    // corners of each polygon
    uint64_t Triangles = 0;
};

// One corner "v", "v/t", "v/t/n" or "v//n": the vertex index made 0-based
// (negative: from the vertices read so far); only v counts.
MeshOutcome ParseCorner(TextCursor& t, size_t vertices, uint32_t& corner) {
    int64_t index = 0;
    if (!ParseInteger(t, index)) return MeshOutcome::Unreadable;
    for (int part = 0; part < 2 && t.At < t.End && *t.At == '/'; ++part) {
        ++t.At;
        int64_t ignored = 0;
        if (t.At < t.End && *t.At != '/' && !IsSpace(*t.At) && !ParseInteger(t, ignored)) return MeshOutcome::Unreadable;
    }
    if (t.At < t.End && !IsSpace(*t.At) && *t.At != '#') return MeshOutcome::Unreadable;
    const int64_t resolved = index > 0 ? index - 1 : static_cast<int64_t>(vertices) + index;
    if (index == 0 || resolved < 0 || resolved >= int64_t{0xFFFFFFFF}) return MeshOutcome::BadIndex;
    corner = static_cast<uint32_t>(resolved);
    return MeshOutcome::Loaded;
}

MeshOutcome Parse(TextCursor t, Parsed& parsed, std::string& error, const ReadControl* control) {
    const char* begin = t.At;
    std::vector<uint32_t> polygon;
    for (size_t line = 0; t.At < t.End; ++line) {
        if (line % CheckEvery == 0 && ShouldStop(control, static_cast<uint64_t>(t.At - begin))) return MeshOutcome::Cancelled;
        SkipBlanks(t);
        if (t.End - t.At >= 2 && t.At[0] == 'v' && (t.At[1] == ' ' || t.At[1] == '\t')) {
            t.At += 2;
            Vec3 p;
            if (!ParseFloat(t, p.x) || !ParseFloat(t, p.y) || !ParseFloat(t, p.z)) {
                error = "a vertex without three numbers";
                return MeshOutcome::Unreadable;
            }
            parsed.Points.push_back(p);
        } else if (t.End - t.At >= 2 && t.At[0] == 'f' && (t.At[1] == ' ' || t.At[1] == '\t')) {
            t.At += 2;
            polygon.clear();
            for (;;) {
                SkipBlanks(t);
                if (AtStatementEnd(t)) break;
                uint32_t corner = 0;
                const MeshOutcome outcome = ParseCorner(t, parsed.Points.size(), corner);
                if (outcome == MeshOutcome::Unreadable) error = "a face corner that is no index";
                if (outcome != MeshOutcome::Loaded) return outcome;
                polygon.push_back(corner);
            }
            if (polygon.size() >= 3) {
                parsed.Corners.insert(parsed.Corners.end(), polygon.begin(), polygon.end());
                parsed.Sizes.push_back(static_cast<uint32_t>(polygon.size()));
                parsed.Triangles += polygon.size() - 2;
                if (parsed.Triangles > MaxObjectCount) return MeshOutcome::TooManyFaces;
            }
        }
        SkipLine(t);
    }
    return MeshOutcome::Loaded;
}

}  // namespace

MeshOutcome ReadObj(const uint8_t* bytes, size_t size, MergedMesh& merged, std::string& error, const ReadControl* control) {
    merged = MergedMesh{};
    error.clear();
    const char* text = reinterpret_cast<const char*>(bytes);
    Parsed parsed;
    try {
        const std::string joined = JoinContinuedLines(text, size);
        TextCursor t = joined.empty() ? TextCursor{text, text + size} : TextCursor{joined.data(), joined.data() + joined.size()};
        // A byte-order mark some editors write would hide the first statement.
        if (t.End - t.At >= 3 && std::memcmp(t.At, "\xEF\xBB\xBF", 3) == 0) t.At += 3;
        const MeshOutcome outcome = Parse(t, parsed, error, control);
        if (outcome != MeshOutcome::Loaded) return outcome;
        // Indices may point forward: they are checked, and quads split by
        // their shape, once every vertex is known.
        std::vector<uint32_t> triangles;
        const MeshOutcome split = SplitPolygons(parsed.Points, parsed.Corners, parsed.Sizes, triangles);
        if (split != MeshOutcome::Loaded) return split;
        parsed.Corners = std::vector<uint32_t>();
        return JoinIndexedTriangles(parsed.Points, triangles, merged, control);
    } catch (const std::bad_alloc&) {
        return MeshOutcome::NoMemory;
    }
}

}  // namespace quorvane
