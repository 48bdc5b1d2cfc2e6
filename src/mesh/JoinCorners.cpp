#include "mesh/JoinCorners.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace quorvane {

namespace {

constexpr size_t MaxCount = MaxObjectCount;
// How many faces pass between two looks at the cancel flag.
constexpr size_t CheckEvery = 1 << 15;  // faces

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

uint64_t HashOf(const Bits& b) {
    uint64_t h = (static_cast<uint64_t>(b.x) | (static_cast<uint64_t>(b.y) << 32)) * 0x9E3779B97F4A7C15u;
    h ^= static_cast<uint64_t>(b.z) * 0xC2B2AE3D27D4EB4Fu;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBu;
    return h ^ (h >> 29);
}

bool Finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

PointJoin::PointJoin(std::vector<Vec3>& points, size_t expected) : Points(points), Expected(expected) {
    // At most half full: probes stay short.
    const size_t slots = std::bit_ceil(std::max<size_t>(2 * expected, 16));
    Table.assign(slots, Full);
    Mask = static_cast<uint32_t>(slots - 1);
    Points.reserve(std::min(expected, MaxCount));
}

uint32_t PointJoin::Join(const Vec3& point) {
    const Bits key = BitsOf(point);
    size_t slot = static_cast<size_t>(HashOf(key)) & Mask;
    for (;;) {
        const uint32_t index = Table[slot];
        if (index == Full) break;
        const Bits there = BitsOf(Points[index]);
        if (there.x == key.x && there.y == key.y && there.z == key.z) return index;
        slot = (slot + 1) & Mask;
    }
    if (Points.size() >= MaxCount || Points.size() >= Expected) return Full;
    const uint32_t index = static_cast<uint32_t>(Points.size());
    Points.push_back(point);
    Table[slot] = index;
    return index;
}

MeshOutcome JoinTriangleCorners(const std::vector<Vec3>& corners, MergedMesh& merged, const ReadControl* control) {
    merged = MergedMesh{};
    const size_t faces = corners.size() / 3;
    if (faces == 0) return MeshOutcome::NoFaces;
    if (faces > MaxCount) return MeshOutcome::TooManyFaces;
    try {
        PointJoin join(merged.Points, corners.size());
        merged.Triangles.resize(faces);
        for (size_t f = 0; f < faces; ++f) {
            if (f % CheckEvery == 0 && ShouldStop(control, 0)) return MeshOutcome::Cancelled;
            for (int k = 0; k < 3; ++k) {
                const Vec3& p = corners[3 * f + k];
                if (!Finite(p)) return MeshOutcome::NonFinite;
                const uint32_t index = join.Join(Upright(p.x, p.y, p.z));
                if (index == PointJoin::Full) return MeshOutcome::TooManyVertices;
                merged.Triangles[f].Corner[k] = index;
            }
        }
    } catch (const std::bad_alloc&) {
        merged = MergedMesh{};
        return MeshOutcome::NoMemory;
    }
    return MeshOutcome::Loaded;
}

MeshOutcome JoinIndexedTriangles(const std::vector<Vec3>& points, const std::vector<uint32_t>& corners, MergedMesh& merged,
                                 const ReadControl* control) {
    merged = MergedMesh{};
    const size_t faces = corners.size() / 3;
    if (faces == 0) return MeshOutcome::NoFaces;
    if (faces > MaxCount) return MeshOutcome::TooManyFaces;
    try {
        // The joined vertex of each point, found once: a point used by six
        // triangles is hashed once, not six times.
        std::vector<uint32_t> vertexOf(points.size(), PointJoin::Full);
        PointJoin join(merged.Points, std::min(points.size(), corners.size()));
        merged.Triangles.resize(faces);
        for (size_t f = 0; f < faces; ++f) {
            if (f % CheckEvery == 0 && ShouldStop(control, 0)) return MeshOutcome::Cancelled;
            for (int k = 0; k < 3; ++k) {
                const uint32_t i = corners[3 * f + k];
                uint32_t v = vertexOf[i];
                if (v == PointJoin::Full) {
                    const Vec3& p = points[i];
                    if (!Finite(p)) return MeshOutcome::NonFinite;
                    v = join.Join(Upright(p.x, p.y, p.z));
                    if (v == PointJoin::Full) return MeshOutcome::TooManyVertices;
                    vertexOf[i] = v;
                }
                merged.Triangles[f].Corner[k] = v;
            }
        }
    } catch (const std::bad_alloc&) {
        merged = MergedMesh{};
        return MeshOutcome::NoMemory;
    }
    return MeshOutcome::Loaded;
}

}  // namespace quorvane
