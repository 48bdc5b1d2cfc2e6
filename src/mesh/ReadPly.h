// The program's own PLY reader (ascii, binary_little_endian and
// binary_big_endian), from the file's bytes to the merged object: the same
// object as the library's path gives. No global state: safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "mesh/MeshRead.h"

namespace quorvane {

// A PLY by its signature: "ply" and a line end.
bool IsPly(const uint8_t* bytes, size_t size);

// Reads the header's elements and their properties, then the data: of the
// element "vertex" the properties x, y and z (of any numeric type, among
// any others), of the element "face" the list "vertex_indices" (or
// "vertex_index", of any count and index types); every other element and
// property is passed over, lists included. A polygon of more than three
// corners is split into a fan from its first corner, one of fewer is
// passed over. Counts beyond MaxObjectCount are refused from the header,
// before any room is made; counts the file's size cannot hold are
// Unreadable. Loaded with merged filled, or the reason (error says what
// was wrong for Unreadable).
MeshOutcome ReadPly(const uint8_t* bytes, size_t size, MergedMesh& merged, std::string& error,
                    const ReadControl* control = nullptr);

}  // namespace quorvane
