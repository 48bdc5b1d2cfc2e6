// The ASC reader: the first triangle mesh of a 3D Studio ASCII text file.
//
// A scanner, not a line parser: it looks for the keywords "Vertices", "Face"
// and "Vert" and the numbers behind them in a fixed order and passes over
// everything else. No search reads past the text's size. No global state:
// safe on any thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mesh/MeshRead.h"
#include "mesh/SceneMesh.h"

namespace quorvane {

// Count pass over the size bytes of text at bytes: vertices and faces from
// the "Tri-mesh, Vertices: n Faces: m" line. False with both 0 when a keyword
// or number is missing or a count exceeds MaxObjectCount. A count larger than
// the text could hold lines for is lowered to what it could (a quarter of
// its bytes). refusal, when given, tells which count passed the limit (None
// otherwise).
bool CountAscMesh(const uint8_t* bytes, size_t size, uint32_t& vertices, uint32_t& faces,
                  CountRefusal* refusal = nullptr);
// Read pass: counts again, then fills merged.Points and merged.Triangles
// (at most the counts) from the vertex and face lists: a list cut short
// keeps the vertices and faces read completely, and a face with an index
// that is not below the vertex count is dropped. Loaded (also with no
// faces), NoFaces when the count pass finds no counts, TooManyVertices or
// TooManyFaces, NoMemory when the arrays cannot be had, Cancelled when
// control asks (merged is then empty).
MeshOutcome ReadAscMesh(const uint8_t* bytes, size_t size, MergedMesh& merged, const ReadControl* control = nullptr);

// The number readers of the scanner, at text[position] with the text ending
// at size; each sets end to the position after the last character it took.
//
// Unsigned decimal digits from position (which holds a digit): the digit run's
// value, saturating at the largest 64-bit value.
uint64_t ScanAscInteger(const uint8_t* text, size_t size, size_t position, size_t& end);
// A coordinate: optional minus sign, integer digits, optionally a point and
// up to 7 fraction digits (later ones are left in the text), no exponent;
// summed in extended precision, stored as the nearest float.
float ScanAscCoordinate(const uint8_t* text, size_t size, size_t position, size_t& end);

}  // namespace quorvane
