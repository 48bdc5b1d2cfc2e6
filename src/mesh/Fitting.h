// Fitting an object into the unit cube, its face and vertex normals.
#pragma once
#include <cstdint>

#include "maths/VecMath.h"

namespace quorvane {

// FitToUnitCube of the vertices, face normals, vertex normals, texture coordinates.
void PrepareMesh();
// Centres an array of points on its bounding box and scales its largest
// half-extent to 1 (an object of zero extent is only centred).
void FitToUnitCube(Vec3* points, uint32_t count);
// FaceNormals = normalised (b - a) x (c - b) of each face's corners; the zero
// vector for a face of zero area (its cross product has no length in single
// precision) and for one that names a vertex the object does not have.
void ComputeFaceNormals();
// Needs the face normals: the normalised unweighted mean of the normals of
// the faces that use each vertex, faces of zero area left out. A vertex with
// no other face, and one whose face normals cancel out, gets the zero vector:
// no normal is ever a non-number.
void ComputeVertexNormals();

}  // namespace quorvane
