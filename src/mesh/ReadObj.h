// The program's own reader of OBJ text, from the file's bytes to the merged
// object: the same object as the library's path gives for the geometry (no
// materials, textures or normals are read; the object has none). No global
// state: safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "mesh/MeshRead.h"

namespace quorvane {

// Reads "v x y z" (a w and colour values after them are passed over) and
// "f" with corners v, v/t, v/t/n or v//n, 1-based or negative (counted
// back from the last vertex so far); a polygon of more than three corners
// is split into a fan from its first corner, a face of fewer is passed over
// (points and lines are no surface), and every other statement and
// comment is passed over too. A line that ends with a backslash goes on
// on the next. Loaded with merged filled, or the reason (BadIndex for a
// corner no vertex answers; Unreadable, with error, for a vertex without
// three numbers or a corner that is no number).
MeshOutcome ReadObj(const uint8_t* bytes, size_t size, MergedMesh& merged, std::string& error,
                    const ReadControl* control = nullptr);

}  // namespace quorvane
