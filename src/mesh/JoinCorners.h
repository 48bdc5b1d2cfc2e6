// Corners at the same position made one vertex: the step every mesh reader
// ends with, so that the library's path and the program's own readers give
// the same object from the same file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/MeshRead.h"

namespace quorvane {

// A point of the file's frame (right-handed, +y up) in ours (y down the
// screen): 180 degrees about x, (x, y, z) -> (x, -y, -z), a rotation, so
// nothing is mirrored and every face keeps its facing. Adding 0 turns a -0
// into +0 (in the default rounding), so that a point on an axis plane is
// written and joined the same way whichever side it came from.
inline Vec3 Upright(float x, float y, float z) { return Vec3{x + 0.0f, -y + 0.0f, -z + 0.0f}; }

// Joins points by the bits of their three floats (after the upright turn,
// which has made every zero +0): each distinct position gets the next
// number, in the order of first sight, and is appended to points. An
// open-addressing table of indices into points, sized once for at most
// `expected` distinct positions; no allocation per point.
class PointJoin {
public:
    static constexpr uint32_t Full = 0xFFFFFFFFu;
    // points receives the joined positions, with room made for `reserve`
    // of them (by default `expected`); throws std::bad_alloc when the table
    // or that room cannot be had.
    PointJoin(std::vector<Vec3>& points, size_t expected, size_t reserve = SIZE_MAX);
    // The number of the position (already upright); Full when it is new and
    // MaxObjectCount vertices are there already, or more than `expected`
    // positions were asked for.
    uint32_t Join(const Vec3& point);
    // Asks the cache for the table slot where the point's search begins: a
    // hint a few points ahead of Join, which hides most of the wait for a
    // table far larger than the cache.
    void Prefetch(const Vec3& point) const;

private:
    std::vector<Vec3>& Points;
    std::vector<uint32_t> Table;
    uint32_t Mask = 0;
    size_t Expected = 0;
};

// Triangles given by their corners' positions as the file holds them (three
// points in the file's frame per triangle): every corner turned upright and
// joined into merged (which is replaced). Loaded, NonFinite (a coordinate
// that is no finite number), TooManyVertices, TooManyFaces, NoFaces,
// NoMemory or Cancelled.
MeshOutcome JoinTriangleCorners(const std::vector<Vec3>& corners, MergedMesh& merged, const ReadControl* control = nullptr);

// Triangles as indices into points (the file's frame), three per triangle,
// every index already known to be below points.size(): the vertices in the
// order the triangles first use them, turned upright and joined into merged
// (which is replaced); points no triangle uses are left out and not looked
// at. Outcomes as JoinTriangleCorners.
MeshOutcome JoinIndexedTriangles(const std::vector<Vec3>& points, const std::vector<uint32_t>& corners, MergedMesh& merged,
                                 const ReadControl* control = nullptr);

// Polygons as a file lists them: corners holds every polygon's vertex
// indices one after another, sizes each polygon's count of corners (3 or
// more). Every index is checked against points first (BadIndex), then each
// polygon split into triangles as the library's splitting splits it, so
// that both paths give the same object: a triangle as it is; a quad as a
// fan of two from its concave corner, or from its first corner when it has
// none; a polygon of five or more corners in the order the library's ear
// clipping takes a convex polygon (the first ear at corner 0 between the
// last corner and corner 1, then each next corner with the last one,
// every second triangle written from another corner, the three left last).
// Concave polygons of five or more corners may be split otherwise than the
// library splits them. triangles receives three indices per triangle;
// TooManyFaces beyond MaxObjectCount triangles.
MeshOutcome SplitPolygons(const std::vector<Vec3>& points, const std::vector<uint32_t>& corners,
                          const std::vector<uint32_t>& sizes, std::vector<uint32_t>& triangles);

}  // namespace quorvane
