/*
 * Turns the bytes of an STL file into one flat list of corners, three per face in file order, and
 * hands that list to JoinTriangleCorners, which fills merged. ReadStl clears its outputs, then
 * tests for the binary form before the text form, because a binary header may also begin with
 * "solid". Both readers refuse more than MaxObjectCount faces, look at the cancel flag as they go
 * and report a failed allocation of the corner list as NoMemory. Only the text reader can find its
 * input malformed.
 */
#include "mesh/ReadStl.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "mesh/JoinCorners.h"
#include "mesh/ParseText.h"

namespace quorvane {

namespace {

static_assert(std::endian::native == std::endian::little, "the binary readers take the file's floats as they are");

constexpr size_t HeaderBytes = 84;
constexpr size_t RecordBytes = 50;
constexpr size_t CheckEvery = 1 << 15;  // records between two looks at the cancel flag

// The bytes must hold the full 84-byte header; IsBinaryStl tests the size before calling this. The
// copy avoids reading through a pointer that may not be aligned.
uint32_t CountOf(const uint8_t* bytes) {
    uint32_t n;
    std::memcpy(&n, bytes + 80, 4);
    return n;
}

// Takes no size: IsBinaryStl must have accepted the bytes first, so that the n records end exactly
// where the file does.
MeshOutcome ReadBinary(const uint8_t* bytes, MergedMesh& merged, const ReadControl* control) {
    const uint32_t n = CountOf(bytes);
    if (n > MaxObjectCount) return MeshOutcome::TooManyFaces;
    if (n == 0) return MeshOutcome::NoFaces;
    std::vector<Vec3> corners;
    try {
        corners.resize(size_t{3} * n);
    } catch (const std::bad_alloc&) {
        return MeshOutcome::NoMemory;
    }
    const uint8_t* record = bytes + HeaderBytes;
    for (uint32_t f = 0; f < n; ++f, record += RecordBytes) {
        if (f % CheckEvery == 0 && ShouldStop(control, HeaderBytes + uint64_t{f} * RecordBytes)) {
            return MeshOutcome::Cancelled;
        }
        // Copies nine floats at once, which needs Vec3 to be three packed floats. Face 2 starts at
        // byte 84 + 100, so its corners come from byte 196 and fill entries 6 to 8.
        std::memcpy(&corners[size_t{3} * f], record + 12, 36);  // past the normal, which is not used
    }
    return JoinTriangleCorners(corners, merged, control);
}

MeshOutcome ReadText(const uint8_t* bytes, size_t size, MergedMesh& merged, std::string& error, const ReadControl* control) {
    TextCursor t{reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(bytes) + size};
    std::vector<Vec3> corners;
    int inFacet = -1;  // vertices of the open facet, -1 outside one
    size_t words = 0;
    try {
        // The smallest facet takes well over 50 bytes: room for what the
        // file can hold, not for what it may claim.
        corners.reserve(size / 64 * 3);
        for (;;) {
            SkipSpace(t);
            if (t.At == t.End) break;
            // Counts the words this loop takes, not the numbers or skipped line ends, so the first
            // look comes at word 262144.
            if (++words % (CheckEvery * 8) == 0 &&
                ShouldStop(control, static_cast<uint64_t>(t.At - reinterpret_cast<const char*>(bytes)))) {
                return MeshOutcome::Cancelled;
            }
            const TextWord w = NextWord(t);
            if (w.Is("vertex")) {
                if (inFacet < 0 || inFacet >= 3) {
                    error = inFacet < 0 ? "a vertex outside a facet" : "a facet of more than three vertices";
                    return MeshOutcome::Unreadable;
                }
                Vec3 p;
                if (!ParseFloat(t, p.x) || !ParseFloat(t, p.y) || !ParseFloat(t, p.z)) {
                    error = "a vertex without three numbers";
                    return MeshOutcome::Unreadable;
                }
                corners.push_back(p);
                ++inFacet;
            } else if (w.Is("facet")) {
                if (inFacet >= 0) {
                    error = "a facet inside a facet";
                    return MeshOutcome::Unreadable;
                }
                inFacet = 0;
                // Left unskipped, "normal" would be taken as a word out of place.
                SkipLine(t);  // "normal x y z": the corners tell the facing
            } else if (w.Is("endfacet")) {
                if (inFacet != 3) {
                    error = inFacet < 0 ? "an endfacet without a facet" : "a facet of fewer than three vertices";
                    return MeshOutcome::Unreadable;
                }
                inFacet = -1;
                // Outside a facet the list holds whole triples, so the division is exact. Testing
                // at every endfacet stops the list growing as soon as one facet too many closes.
                if (corners.size() / 3 > MaxObjectCount) return MeshOutcome::TooManyFaces;
            } else if (w.Is("outer")) {
                if (!NextWord(t).Is("loop")) {
                    error = "an outer without loop";
                    return MeshOutcome::Unreadable;
                }
            } else if (w.Is("endloop")) {
            } else if (w.Is("solid") || w.Is("endsolid")) {
                if (inFacet >= 0) {
                    error = "a facet that does not end";
                    return MeshOutcome::Unreadable;
                }
                // A name may hold any words, even "vertex", so it must not reach the keyword
                // tests.
                SkipLine(t);  // the solid's name
            } else {
                error = "a word out of place: " + std::string(w.Begin, std::min<size_t>(w.Size, 32));
                return MeshOutcome::Unreadable;
            }
        }
    } catch (const std::bad_alloc&) {
        return MeshOutcome::NoMemory;
    }
    // The text may end without an endsolid, but not within a facet.
    if (inFacet >= 0) {
        error = "a facet that does not end";
        return MeshOutcome::Unreadable;
    }
    return JoinTriangleCorners(corners, merged, control);
}

}  // namespace

// The size test comes first because the subtraction would wrap on a shorter file. For 184 bytes,
// 100 / 50 gives 2, which the count must equal; the remainder test refuses 190 bytes, which would
// also divide to 2.
bool IsBinaryStl(const uint8_t* bytes, size_t size) {
    return size >= HeaderBytes && (size - HeaderBytes) % RecordBytes == 0 &&
           (size - HeaderBytes) / RecordBytes == CountOf(bytes);
}

bool IsAsciiStl(const uint8_t* bytes, size_t size) {
    return size >= 5 && std::memcmp(bytes, "solid", 5) == 0 && !IsBinaryStl(bytes, size);
}

MeshOutcome ReadStl(const uint8_t* bytes, size_t size, MergedMesh& merged, std::string& error, const ReadControl* control) {
    merged = MergedMesh{};
    error.clear();
    if (IsBinaryStl(bytes, size)) return ReadBinary(bytes, merged, control);
    if (IsAsciiStl(bytes, size)) return ReadText(bytes, size, merged, error, control);
    error = "neither a binary STL (its size does not match its face count) nor one in text";
    return MeshOutcome::Unreadable;
}

}  // namespace quorvane
