/*
 * Turns polygons or loose triangle corners into an indexed mesh in which corners at the same
 * position share one vertex. SplitPolygons cuts polygons into triangles in the form
 * JoinIndexedTriangles takes. Both join functions turn each point upright, look it up in a
 * PointJoin hash table and write the vertex number it returns into the face. The table stores only
 * indices into the points vector, so nothing else may reorder or extend that vector while a join
 * runs.
 */
#include "mesh/JoinCorners.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace quorvane {

namespace {

constexpr size_t MaxCount = MaxObjectCount;
// How far ahead of the join the table is asked for, in corners.
constexpr size_t Ahead = 16;
// How many faces pass between two looks at the cancel flag.
constexpr size_t CheckEvery = 1 << 15;

// Positions are compared as raw bits, so 0.0 and -0.0 count as different here; folding them
// together would have to happen before the lookup.
struct Bits {
    uint32_t x, y, z;
};

Bits BitsOf(const Vec3& p) {
    Bits b;
    std::memcpy(&b.x, &p.x, 4);
    std::memcpy(&b.y, &p.y, 4);
    std::memcpy(&b.z, &p.z, 4);
    return b;
}

// The shifts bring high bits down, which matters because the table picks a slot from the low bits
// alone.
uint64_t HashOf(const Bits& b) {
    uint64_t h = (static_cast<uint64_t>(b.x) | (static_cast<uint64_t>(b.y) << 32)) * 0x9E3779B97F4A7C15u;
    h ^= static_cast<uint64_t>(b.z) * 0xC2B2AE3D27D4EB4Fu;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBu;
    return h ^ (h >> 29);
}

bool Finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The corner of a quad the library's splitting starts its fan from: the
// first whose two angles to the opposite corner add up to more than pi (a
// concave corner), else 0. Computed in floats with the same steps, so that
// a quad on the edge of convex goes the same way.
uint32_t QuadStart(const Vec3* quad[4]) {
    // As the library's vectors normalise: times the reciprocal of the
    // length, a zero vector left as it is.
    const auto normalised = [](float x, float y, float z, float out[3]) {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float inverse = length == 0.0f ? 1.0f : 1.0f / length;
        out[0] = x * inverse;
        out[1] = y * inverse;
        out[2] = z * inverse;
    };
    for (uint32_t i = 0; i < 4; ++i) {
        const Vec3& v = *quad[i];
        const Vec3& v0 = *quad[(i + 3) % 4];
        const Vec3& v1 = *quad[(i + 2) % 4];
        const Vec3& v2 = *quad[(i + 1) % 4];
        float left[3], diagonal[3], right[3];
        normalised(v0.x - v.x, v0.y - v.y, v0.z - v.z, left);
        normalised(v1.x - v.x, v1.y - v.y, v1.z - v.z, diagonal);
        normalised(v2.x - v.x, v2.y - v.y, v2.z - v.z, right);
        const float leftDot = left[0] * diagonal[0] + left[1] * diagonal[1] + left[2] * diagonal[2];
        const float rightDot = right[0] * diagonal[0] + right[1] * diagonal[1] + right[2] * diagonal[2];
        // The sum is the inner angle at corner i. For (0,0), (4,0), (1,1), (0,4) it is about 90
        // and 72 degrees at corners 0 and 1, then 233 at corner 2, which is returned. If rounding
        // pushes a dot product past 1, acos gives a non-number, the comparison fails and the
        // corner counts as convex.
        const float angle = std::acos(leftDot) + std::acos(rightDot);
        if (angle > 3.14159265358979323846f) return i;
    }
    return 0;
}

void Push(std::vector<uint32_t>& triangles, uint32_t a, uint32_t b, uint32_t c) {
    triangles.push_back(a);
    triangles.push_back(b);
    triangles.push_back(c);
}

}  // namespace

MeshOutcome SplitPolygons(const std::vector<Vec3>& points, const std::vector<uint32_t>& corners,
                          const std::vector<uint32_t>& sizes, std::vector<uint32_t>& triangles) {
    triangles.clear();
    for (const uint32_t c : corners) {
        if (c >= points.size()) return MeshOutcome::BadIndex;
    }
    uint64_t count = 0;
    // The sum is 64-bit so that it cannot wrap before the limit is tested. Every size has to be at
    // least 3, and the sizes together have to equal corners.size(), because the walk below steps
    // through corners by them.
    for (const uint32_t n : sizes) count += n - 2;
    if (count > MaxCount) return MeshOutcome::TooManyFaces;
    triangles.reserve(static_cast<size_t>(count) * 3);
    size_t at = 0;
    for (const uint32_t n : sizes) {
        const uint32_t* p = corners.data() + at;
        at += n;
        if (n == 3) {
            Push(triangles, p[0], p[1], p[2]);
        } else if (n == 4) {
            const Vec3* quad[4] = {&points[p[0]], &points[p[1]], &points[p[2]], &points[p[3]]};
            const uint32_t s = QuadStart(quad);
            // Both triangles share the diagonal from s. With s = 2 they are (2, 3, 0) and (2, 0,
            // 1), so a concave quad is cut from its inward corner and neither triangle leaves it.
            Push(triangles, p[s], p[(s + 1) % 4], p[(s + 2) % 4]);
            Push(triangles, p[s], p[(s + 2) % 4], p[(s + 3) % 4]);
        } else {
            // A fan around the last corner. Odd steps only rotate the triangle's corner order,
            // which keeps the facing but affects the vertex numbers a later join gives by first
            // use. Five corners give (4, 0, 1), (2, 4, 1) and (4, 2, 3).
            const uint32_t last = p[n - 1];
            for (uint32_t k = 0; k + 3 < n; ++k) {
                if (k % 2 == 0) {
                    Push(triangles, last, p[k], p[k + 1]);
                } else {
                    Push(triangles, p[k + 1], last, p[k]);
                }
            }
            if ((n - 3) % 2 == 0) {
                Push(triangles, last, p[n - 3], p[n - 2]);
            } else {
                Push(triangles, p[n - 3], p[n - 2], last);
            }
        }
    }
    return MeshOutcome::Loaded;
}

PointJoin::PointJoin(std::vector<Vec3>& points, size_t expected, size_t reserve) : Points(points), Expected(expected) {
    // At most half full: probes stay short.
    const size_t slots = std::bit_ceil(std::max<size_t>(2 * expected, 16));
    // The table never grows, so expected has to cover every distinct point. For 36 corners, 2 * 36
    // is rounded up to 128 slots; the power of two is what lets Mask replace a division.
    Table.assign(slots, Full);
    Mask = static_cast<uint32_t>(slots - 1);
    Points.reserve(std::min({expected, reserve, MaxCount}));
}

// Only a hint to the processor: it touches the home slot and changes no result.
void PointJoin::Prefetch(const Vec3& point) const {
    __builtin_prefetch(&Table[static_cast<size_t>(HashOf(BitsOf(point))) & Mask]);
}

uint32_t PointJoin::Join(const Vec3& point) {
    const Bits key = BitsOf(point);
    size_t slot = static_cast<size_t>(HashOf(key)) & Mask;
    // Entries are never removed, so the first empty slot proves the point is new. The search ends
    // because at least half the slots stay empty.
    for (;;) {
        const uint32_t index = Table[slot];
        if (index == Full) break;
        const Bits there = BitsOf(Points[index]);
        if (there.x == key.x && there.y == key.y && there.z == key.z) return index;
        slot = (slot + 1) & Mask;
    }
    // Tested only after the search, so a known point is still found once the limit is reached.
    if (Points.size() >= MaxCount || Points.size() >= Expected) return Full;
    const uint32_t index = static_cast<uint32_t>(Points.size());
    Points.push_back(point);
    Table[slot] = index;
    return index;
}

namespace {

MeshOutcome JoinCornersInto(const std::vector<Vec3>& corners, MergedMesh& merged, const ReadControl* control) {
    // One or two corners left over at the end belong to no triangle and are dropped.
    const size_t faces = corners.size() / 3;
    if (faces == 0) return MeshOutcome::NoFaces;
    if (faces > MaxCount) return MeshOutcome::TooManyFaces;
    try {
        // A closed surface of triangles has about half as many vertices as
        // faces: room for that, more only when the file needs it.
        PointJoin join(merged.Points, corners.size(), faces / 2 + 16);
        merged.Triangles.resize(faces);
        for (size_t f = 0; f < faces; ++f) {
            // Face 0 is included, so a read already cancelled stops before any corner is joined.
            if (f % CheckEvery == 0 && IsCancelled(control)) return MeshOutcome::Cancelled;
            for (int k = 0; k < 3; ++k) {
                const size_t ahead = 3 * f + k + Ahead;
                if (ahead < corners.size()) {
                    const Vec3& q = corners[ahead];
                    join.Prefetch(Upright(q.x, q.y, q.z));
                }
                const Vec3& p = corners[3 * f + k];
                // This has to come before Join, which compares bits and would store a non-number
                // like any other point.
                if (!Finite(p)) return MeshOutcome::NonFinite;
                const uint32_t index = join.Join(Upright(p.x, p.y, p.z));
                if (index == PointJoin::Full) return MeshOutcome::TooManyVertices;
                // A triangle whose corners fall together is kept, so face f of the result is still
                // triangle f of the input.
                merged.Triangles[f].Corner[k] = index;
            }
        }
    } catch (const std::bad_alloc&) {
        return MeshOutcome::NoMemory;
    }
    return MeshOutcome::Loaded;
}

MeshOutcome JoinIndexedInto(const std::vector<Vec3>& points, const std::vector<uint32_t>& corners, MergedMesh& merged,
                            const ReadControl* control) {
    const size_t faces = corners.size() / 3;
    if (faces == 0) return MeshOutcome::NoFaces;
    if (faces > MaxCount) return MeshOutcome::TooManyFaces;
    try {
        // The joined vertex of each point, found once: a point used by six
        // triangles is hashed once, not six times.
        std::vector<uint32_t> vertexOf(points.size(), PointJoin::Full);
        // There can be no more distinct vertices than points, nor more than corners that use them,
        // so the smaller count is enough for the table.
        PointJoin join(merged.Points, std::min(points.size(), corners.size()));
        merged.Triangles.resize(faces);
        for (size_t f = 0; f < faces; ++f) {
            if (f % CheckEvery == 0 && IsCancelled(control)) return MeshOutcome::Cancelled;
            for (int k = 0; k < 3; ++k) {
                // Has to be below points.size(); SplitPolygons refuses larger corners before it
                // writes a triangle.
                const uint32_t i = corners[3 * f + k];
                const size_t ahead = 3 * f + k + Ahead;
                if (ahead < faces * 3) {
                    const uint32_t j = corners[ahead];
                    // A point already joined is answered from vertexOf, so its table slot is not
                    // needed again.
                    if (vertexOf[j] == PointJoin::Full) {
                        const Vec3& q = points[j];
                        join.Prefetch(Upright(q.x, q.y, q.z));
                    }
                }
                uint32_t v = vertexOf[i];
                if (v == PointJoin::Full) {
                    const Vec3& p = points[i];
                    // Only points that a triangle uses get here; a non-finite point outside every
                    // triangle does not stop the read.
                    if (!Finite(p)) return MeshOutcome::NonFinite;
                    v = join.Join(Upright(p.x, p.y, p.z));
                    if (v == PointJoin::Full) return MeshOutcome::TooManyVertices;
                    // Separate points at one position receive the same vertex number here.
                    vertexOf[i] = v;
                }
                merged.Triangles[f].Corner[k] = v;
            }
        }
    } catch (const std::bad_alloc&) {
        return MeshOutcome::NoMemory;
    }
    return MeshOutcome::Loaded;
}

}  // namespace

// Whatever the outcome, merged holds the object only when it is Loaded.
MeshOutcome JoinTriangleCorners(const std::vector<Vec3>& corners, MergedMesh& merged, const ReadControl* control) {
    // PointJoin numbers vertices from Points.size() and measures its limit by it, so the object
    // has to start empty.
    merged = MergedMesh{};
    const MeshOutcome outcome = JoinCornersInto(corners, merged, control);
    if (outcome != MeshOutcome::Loaded) merged = MergedMesh{};
    return outcome;
}

MeshOutcome JoinIndexedTriangles(const std::vector<Vec3>& points, const std::vector<uint32_t>& corners, MergedMesh& merged,
                                 const ReadControl* control) {
    merged = MergedMesh{};
    const MeshOutcome outcome = JoinIndexedInto(points, corners, merged, control);
    // A failed join can leave points and half-filled faces behind, which are dropped here.
    if (outcome != MeshOutcome::Loaded) merged = MergedMesh{};
    return outcome;
}

}  // namespace quorvane
