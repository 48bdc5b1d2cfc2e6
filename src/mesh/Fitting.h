// Fitting an object into the unit cube, its face and vertex normals.
#pragma once
#include <cstdint>

#include "maths/VecMath.h"

namespace quorvane {

// FitToUnitCube of the vertices, face normals, vertex normals, texture
// coordinates by texProjection (the state of "tex. mapp.").
void PrepareMesh(uint8_t texProjection);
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
// TexCoords of every vertex by projection, the state of "tex. mapp." (0 "p.xy",
// 1 "p.xz", 2 "p.yz", any other "sph.").
void ComputeTexCoords(uint8_t projection);

// The margin the start view leaves round an object: its farthest vertex
// lands at this share of the render area's smaller half-side.
constexpr float WholeViewShare = 0.95f;  // 0.949999988079071

// The zoom at which the whole current object, turned any way, lies inside a
// render area of width x height pixels with the margin above: with d the
// largest distance of a vertex of SceneMesh from the origin (the centre of
// the fit and of every rotation) and s the smaller half-side, all in 32-bit
// floats,
//     q = max over the vertices of (x * x + y * y) + z * z
//     d = sqrt(q)                       (correctly rounded)
//     s = float(min(width, height) / 2) (integer half)
//     zoom = (WholeViewShare * s) / d
// Vertices that are not numbers take no part. Without a vertex, or when d is
// 0 or not finite, or the zoom is not finite or not positive: float(height / 2),
// the zoom the designed start-up uses.
float WholeObjectZoom(int width, int height);

}  // namespace quorvane
