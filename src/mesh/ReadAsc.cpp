#include "mesh/ReadAsc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "mesh/SceneMesh.h"

namespace quorvane {

namespace {

constexpr size_t NotFound = std::numeric_limits<size_t>::max();
constexpr uint64_t MaxCount = MaxObjectCount;
constexpr int MaxFractionDigits = 7;

// 10^k for the k-th fraction digit, exact in extended precision.
constexpr long double FractionPlace[MaxFractionDigits + 1] = {1.0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The kept text; every search is bounded by Size.
struct AscText {
    const uint8_t* Text;
    size_t Size;
};

size_t FindWord(const AscText& t, size_t from, const char* word) {
    const size_t length = std::strlen(word);
    if (from >= t.Size || t.Size - from < length) {
        return NotFound;
    }
    const uint8_t* begin = t.Text + from;
    const uint8_t* end = t.Text + t.Size;
    const uint8_t* hit = std::search(begin, end, word, word + length,
                                     [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
    return hit == end ? NotFound : static_cast<size_t>(hit - t.Text);
}

size_t FindByte(const AscText& t, size_t from, uint8_t byte) {
    if (from >= t.Size) {
        return NotFound;
    }
    const void* hit = std::memchr(t.Text + from, byte, t.Size - from);
    return hit == nullptr ? NotFound : static_cast<size_t>(static_cast<const uint8_t*>(hit) - t.Text);
}

size_t FindDigit(const AscText& t, size_t from) {
    for (size_t i = from; i < t.Size; ++i) {
        if (IsDigit(t.Text[i])) {
            return i;
        }
    }
    return NotFound;
}

size_t FindCoordinateStart(const AscText& t, size_t from) {
    for (size_t i = from; i < t.Size; ++i) {
        const uint8_t c = t.Text[i];
        if (c == '.' || c == '-' || IsDigit(c)) {
            return i;
        }
    }
    return NotFound;
}

// The first digit from position on and the integer there; false when there is none.
bool NextInteger(const AscText& t, size_t from, uint64_t& value, size_t& end) {
    const size_t digit = FindDigit(t, from);
    if (digit == NotFound) {
        return false;
    }
    value = ScanAscInteger(t.Text, t.Size, digit, end);
    return true;
}

// The axis letter from position on and the coordinate behind it; start is
// where the number begins (the next search starts one character after it).
bool NextCoordinate(const AscText& t, size_t from, uint8_t axis, float& value, size_t& start) {
    const size_t letter = FindByte(t, from, axis);
    if (letter == NotFound) {
        return false;
    }
    start = FindCoordinateStart(t, letter + 1);
    if (start == NotFound) {
        return false;
    }
    size_t end = 0;
    value = ScanAscCoordinate(t.Text, t.Size, start, end);
    return true;
}

// The Tri-mesh line: "Vertices", its count, "Face", its count. after is the
// position behind the face count's last digit.
bool ScanCounts(const AscText& t, uint64_t& vertices, uint64_t& faces, size_t& after) {
    const size_t keyword = FindWord(t, 0, "Vertices");
    if (keyword == NotFound || !NextInteger(t, keyword + 8, vertices, after)) {
        return false;
    }
    const size_t face = FindWord(t, after, "Face");
    return face != NotFound && NextInteger(t, face + 4, faces, after);
}

AscText TextOf(const uint8_t* bytes, size_t size) { return AscText{bytes, bytes == nullptr ? 0 : size}; }

// How often, in lines, the read pass reports and looks for a cancel.
constexpr uint32_t ControlStep = 65536;

}  // namespace

uint64_t ScanAscInteger(const uint8_t* text, size_t size, size_t position, size_t& end) {
    uint64_t value = 0;
    constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();
    while (position < size && IsDigit(text[position])) {
        const uint64_t digit = text[position] - '0';
        // Up to nine digits this is the place-value sum; longer runs saturate.
        value = value > (Max - digit) / 10 ? Max : value * 10 + digit;
        ++position;
    }
    end = position;
    return value;
}

float ScanAscCoordinate(const uint8_t* text, size_t size, size_t position, size_t& end) {
    bool negative = false;
    if (position < size && text[position] == '-') {
        negative = true;
        ++position;
    }
    long double sum = 0.0L;
    while (position < size && IsDigit(text[position])) {
        sum = sum * 10.0L + static_cast<long double>(text[position] - '0');
        ++position;
    }
    if (position < size && text[position] == '.') {
        ++position;
        for (int k = 1; k <= MaxFractionDigits && position < size && IsDigit(text[position]); ++k, ++position) {
            sum += static_cast<long double>(text[position] - '0') / FractionPlace[k];
        }
    }
    end = position;
    if (negative) {
        sum = -sum;
    }
    // A very long digit run leaves the float range: it becomes an infinity,
    // as the nearest-rounding store would give, without an out-of-range
    // conversion. At 2^128 - 2^103 and above the float rounds to infinity.
    constexpr long double FloatLimit = 0x1p128L - 0x1p103L;
    if (std::fabs(sum) >= FloatLimit) {
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(sum);
}

bool CountAscMesh(const uint8_t* bytes, size_t size, uint32_t& vertexCount, uint32_t& faceCount, CountRefusal* refusal) {
    vertexCount = faceCount = 0;
    uint64_t vertices = 0;
    uint64_t faces = 0;
    size_t after = 0;
    const AscText t = TextOf(bytes, size);
    const bool scanned = ScanCounts(t, vertices, faces, after);
    if (refusal != nullptr) {
        *refusal = !scanned                ? CountRefusal::None
                   : vertices > MaxCount   ? CountRefusal::Vertices
                   : faces > MaxCount      ? CountRefusal::Faces
                                           : CountRefusal::None;
    }
    if (!scanned || vertices > MaxCount || faces > MaxCount) {
        return false;
    }
    // Every vertex line and every face line takes more than 4 bytes of the
    // text: a count beyond what the text can hold gets arrays for what it
    // can, which the read pass never passes.
    vertexCount = static_cast<uint32_t>(std::min<uint64_t>(vertices, t.Size / 4));
    faceCount = static_cast<uint32_t>(std::min<uint64_t>(faces, t.Size / 4));
    return true;
}

MeshOutcome ReadAscMesh(const uint8_t* bytes, size_t size, MergedMesh& merged, const ReadControl* control) {
    merged = MergedMesh{};
    const AscText t = TextOf(bytes, size);
    uint32_t vertexTarget = 0;
    uint32_t faceTarget = 0;
    CountRefusal refusal = CountRefusal::None;
    if (!CountAscMesh(bytes, size, vertexTarget, faceTarget, &refusal)) {
        return refusal == CountRefusal::Vertices ? MeshOutcome::TooManyVertices
               : refusal == CountRefusal::Faces  ? MeshOutcome::TooManyFaces
                                                 : MeshOutcome::NoFaces;
    }
    uint64_t counted = 0;
    uint64_t ignored = 0;
    size_t after = 0;
    ScanCounts(t, counted, ignored, after);
    // The arrays are made for the counts and never stored beyond; they are
    // cut to what was read at the end.
    try {
        merged.Points.resize(vertexTarget);
        merged.Triangles.resize(faceTarget);
    } catch (const std::bad_alloc&) {
        merged = MergedMesh{};
        return MeshOutcome::NoMemory;
    }
    auto finish = [&merged](uint32_t vertices, uint32_t faces) {
        merged.Points.resize(vertices);
        merged.Points.shrink_to_fit();
        merged.Triangles.resize(faces);
        merged.Triangles.shrink_to_fit();
        return MeshOutcome::Loaded;
    };
    auto cancelled = [&merged] {
        merged = MergedMesh{};
        return MeshOutcome::Cancelled;
    };

    // "Vertex list:" is the first "Vert" behind the counts.
    const size_t heading = FindWord(t, after, "Vert");
    if (heading == NotFound) {
        return finish(0, 0);
    }
    size_t search = heading + 2;
    uint32_t vertices = 0;
    while (vertices < vertexTarget) {
        const size_t line = FindWord(t, search, "Vert");
        if (line == NotFound) {
            break;
        }
        Vec3 v{};
        size_t xStart = 0;
        size_t yStart = 0;
        size_t zStart = 0;
        if (!NextCoordinate(t, line + 1, 'X', v.x, xStart) || !NextCoordinate(t, xStart + 1, 'Y', v.y, yStart) ||
            !NextCoordinate(t, yStart + 1, 'Z', v.z, zStart)) {
            break;
        }
        merged.Points[vertices++] = v;
        search = zStart + 1;
        if (vertices % ControlStep == 0 && ShouldStop(control, search)) {
            return cancelled();
        }
    }
    if (vertices < vertexTarget) {
        // The vertex list ended early: a cut file has no face list left.
        return finish(vertices, 0);
    }

    // "Face list:" is the first "Face" behind the last vertex.
    const size_t faceHeading = FindWord(t, search, "Face");
    if (faceHeading == NotFound) {
        return finish(vertices, 0);
    }
    search = faceHeading + 4;
    uint32_t faces = 0;
    for (uint64_t j = 0; j < faceTarget; ++j) {
        const size_t line = FindWord(t, search, "Face");
        uint64_t number = 0;
        size_t end = 0;
        if (line == NotFound || !NextInteger(t, line + 4, number, end)) {
            break;
        }
        // The first index is sought from the second character behind the
        // face number's last digit, each later one (and the next "Face") from
        // the third behind the index before: the blank, letter and colon of
        // the standard layout lie in between.
        size_t next = end + 1;
        uint64_t index[3] = {};
        bool complete = true;
        for (uint64_t& corner : index) {
            if (!NextInteger(t, next, corner, end)) {
                complete = false;
                break;
            }
            next = end + 2;
        }
        if (!complete) {
            break;
        }
        search = next;
        if (index[0] < vertices && index[1] < vertices && index[2] < vertices) {
            merged.Triangles[faces++] = Face{{static_cast<uint32_t>(index[0]), static_cast<uint32_t>(index[1]),
                                              static_cast<uint32_t>(index[2])}};
        }
        if ((j + 1) % ControlStep == 0 && ShouldStop(control, search)) {
            return cancelled();
        }
    }
    ShouldStop(control, size);
    return finish(vertices, faces);
}

}  // namespace quorvane
