// The scene the library read, made into one object: every mesh placed by
// its node, turned upright, and the corners that meet joined.
#pragma once
#include <cstdint>
#include <vector>

#include "mesh/MeshRead.h"
#include "mesh/ReadAssimp.h"
#include "mesh/SceneMesh.h"

struct aiScene;

namespace quorvane {

// What the library's processing steps take for granted, checked before they
// run: every array its count promises, every face index below its mesh's
// vertex count, and only finite positions, since the steps sort and compare
// them. Loaded when the scene is sound.
AssimpOutcome CheckAssimpScene(const aiScene& scene);

// The triangles the scene will give once its polygons are split: one for
// each face of three or more corners of every placement (a mesh placed
// twice counts twice). Read before the splitting, so that a file far beyond
// the face limit is refused before that work.
uint64_t CountAssimpSurfaceFaces(const aiScene& scene);

// Builds the object from a triangulated scene. Each mesh is placed by every
// node that names it, with the product of the node's transforms and its
// ancestors'; a mesh that no node names (some readers leave a null child in
// its place) is placed once by the root's transform; a null child, an empty
// mesh and the points and lines of a mesh are passed over. The library's
// frame is right-handed with +y up, ours has y down the screen: every point
// is turned by 180 degrees about x, (x, y, z) -> (x, -y, -z), a rotation, so
// nothing is mirrored and every face keeps its facing. Corners at the same
// position after that become one vertex, numbered in the order of first
// use, so that vertices no triangle uses are left out and faceted formats
// (STL, a PLY with a normal per corner) share their corners. Loaded, or the
// reason the object cannot be had (counts beyond MaxObjectCount, a coordinate that
// is no finite number after the transform, no triangle at all).
AssimpOutcome MergeAssimpScene(const aiScene& scene, MergedMesh& merged);

}  // namespace quorvane
