// The program's own STL reader, binary and ASCII, from the file's bytes to
// the merged object: the same object as the library's path gives (corners
// at the same position joined, MergedMesh's frame). No global state: safe on
// any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "mesh/MeshRead.h"

namespace quorvane {

// A binary STL by its size: an 80-byte header, a little-endian 32-bit face
// count n, and exactly 84 + 50 n bytes in all, whatever the header says
// (some writers begin it with "solid" as the text form does).
bool IsBinaryStl(const uint8_t* bytes, size_t size);

// An ASCII STL: bytes that begin with "solid" and are no binary STL.
bool IsAsciiStl(const uint8_t* bytes, size_t size);

// Reads either form: binary (50-byte records of normal, three corners and
// an attribute word) or text ("solid NAME", then "facet normal x y z",
// "outer loop", three "vertex x y z", "endloop", "endfacet", ...,
// "endsolid NAME", as many solids as the file holds, one after another).
// Loaded with merged filled, or the reason (error says what was wrong for
// Unreadable; a facet of other than three vertices, a word out of place, a
// number that is none).
MeshOutcome ReadStl(const uint8_t* bytes, size_t size, MergedMesh& merged, std::string& error,
                    const ReadControl* control = nullptr);

}  // namespace quorvane
