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
// FaceNormals = normalised (b - a) x (c - b) of each face's corners.
void ComputeFaceNormals();
// Needs the face normals: the normalised unweighted mean of the normals of
// the faces that use each vertex.
void ComputeVertexNormals();
// TexCoords of every vertex by projection, the state of "tex. mapp." (0 "p.xy",
// 1 "p.xz", 2 "p.yz", any other "sph.").
void ComputeTexCoords(uint8_t projection);

}  // namespace quorvane
