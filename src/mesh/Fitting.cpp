#include "mesh/Fitting.h"

#include <cmath>
#include <vector>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"

namespace quorvane {

namespace {

constexpr float Vec3::*Axes[3] = {&Vec3::x, &Vec3::y, &Vec3::z};

constexpr Vec3 NoDirection = {0.0f, 0.0f, 0.0f};

// VecNormalize, except that a vector without a direction in single precision
// (zero, or so short that its squared length vanishes) becomes the zero
// vector instead of non-numbers, and without any arithmetic on them. Every
// vector that has a direction gets exactly what VecNormalize gives it.
void NormalizeOrZero(Vec3& v) {
    // The squared length as VecNormalize forms it; an infinite one (a vector
    // longer than 2^64, which no fitted object has) has no direction either.
    const float lengthSquared = (v.x * v.x + v.y * v.y) + v.z * v.z;
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared)) {
        v = NoDirection;
        return;
    }
    VecNormalize(v);
}

// The zero normal marks a face of zero area; a unit normal never is zero.
bool HasDirection(const Vec3& n) { return n.x != 0.0f || n.y != 0.0f || n.z != 0.0f; }

constexpr long double Pi = 3.141592653589793238462643383279502884L;

// Nearest integer, ties to even, as a 16-bit coordinate. Non-numbers give 0
// and values beyond the 16-bit range stick at its ends, so that a wild
// vertex cannot make the conversion undefined. rint rounds like nearbyint in
// the default mode, in one instruction instead of a library call.
int16_t ToTexel(long double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const long double rounded = std::rint(value);
    if (rounded <= -32768.0L) return -32768;
    if (rounded >= 32767.0L) return 32767;
    return static_cast<int16_t>(rounded);
}

}  // namespace

void PrepareMesh(uint8_t texProjection) {
    FitToUnitCube(SceneMesh.Vertices, SceneMesh.VertexCount);
    ComputeFaceNormals();
    ComputeVertexNormals();
    ComputeTexCoords(texProjection);
}

void FitToUnitCube(Vec3* points, uint32_t count) {
    if (count == 0) {
        return;
    }
    float extent = 0.0f;
    for (float Vec3::*axis : Axes) {
        // Non-numbers take no part in the box (every comparison with them fails).
        float hi = -INFINITY;
        float lo = INFINITY;
        for (uint32_t i = 0; i < count; ++i) {
            const float value = points[i].*axis;
            if (value > hi) hi = value;
            if (value < lo) lo = value;
        }
        float centre = 0.0f;
        if (lo <= hi) {
            centre = (hi + lo) / 2.0f;
            if (!std::isfinite(centre)) {
                // hi + lo overflowed: halve first (the same value where both are finite).
                centre = hi / 2.0f + lo / 2.0f;
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            float& value = points[i].*axis;
            value -= centre;
            if (value > extent) extent = value;
        }
    }
    // extent ends as hi - c of the widest axis. An object of zero extent, or
    // one so small that the reciprocal overflows, is only centred.
    const float r = ReciprocalEstimate(extent);
    if (extent <= 0.0f || !std::isfinite(r)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x *= r;
        points[i].y *= r;
        points[i].z *= r;
    }
}

float WholeObjectZoom(int width, int height) {
    const float designed = static_cast<float>(height / 2);
    float farthest = 0.0f;  // squared
    for (uint32_t i = 0; i < SceneMesh.VertexCount && SceneMesh.Vertices != nullptr; ++i) {
        const Vec3& v = SceneMesh.Vertices[i];
        // Each product and sum rounded to a float, in this order (no fused
        // multiply-add: the rule is written down for other programs).
        const float xx = v.x * v.x;
        const float yy = v.y * v.y;
        const float zz = v.z * v.z;
        const float q = (xx + yy) + zz;
        if (q > farthest) {
            farthest = q;
        }
    }
    const float distance = std::sqrt(farthest);
    if (!(distance > 0.0f) || !std::isfinite(distance)) {
        return designed;
    }
    const float half = static_cast<float>((width < height ? width : height) / 2);
    const float zoom = (WholeViewShare * half) / distance;
    return std::isfinite(zoom) && zoom > 0.0f ? zoom : designed;
}

void ComputeFaceNormals() {
    const Vec3* vertices = SceneMesh.Vertices;
    const uint32_t vertexCount = SceneMesh.VertexCount;
    for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
        const Face& face = SceneMesh.Faces[f];
        if (face.Corner[0] >= vertexCount || face.Corner[1] >= vertexCount || face.Corner[2] >= vertexCount) {
            // Producers keep every index below VertexCount; a face that does
            // not is treated as one of zero area.
            SceneMesh.FaceNormals[f] = NoDirection;
            continue;
        }
        const Vec3 a = vertices[face.Corner[0]];
        const Vec3 b = vertices[face.Corner[1]];
        const Vec3 c = vertices[face.Corner[2]];
        // (b - a) x (c - b): the normal faces the side from which a, b, c run
        // counter-clockwise. A face of zero area (two equal corners, the
        // welded seams of the teaset, three corners on a line) keeps the
        // zero vector, which the vertex normals pass over.
        Vec3 n = VecCross(VecSub(b, a), VecSub(c, b));
        NormalizeOrZero(n);
        SceneMesh.FaceNormals[f] = n;
    }
}

void ComputeVertexNormals() {
    const uint32_t vertexCount = SceneMesh.VertexCount;
    Vec3* sums = SceneMesh.VertexNormals;
    std::vector<uint32_t> faceCounts(vertexCount, 0);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        sums[v] = {0.0f, 0.0f, 0.0f};
    }
    // One pass over the faces in increasing order: every vertex receives the
    // normals of its faces in the same order as a search of all faces per
    // vertex would add them, so the float sums are the same. A face that
    // lists a vertex twice counts once for it; a face of zero area does not
    // count at all.
    for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
        const uint32_t* corner = SceneMesh.Faces[f].Corner;
        const Vec3 n = SceneMesh.FaceNormals[f];
        if (!HasDirection(n)) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = corner[k];
            if (v >= vertexCount || (k >= 1 && v == corner[0]) || (k == 2 && v == corner[1])) {
                continue;
            }
            sums[v].x += n.x;
            sums[v].y += n.y;
            sums[v].z += n.z;
            ++faceCounts[v];
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v) {
        // A vertex that no face of some area uses, or whose face normals
        // cancel out, has no direction: it keeps the zero vector, which is
        // lit and mapped as the centre of the tables and which "do displ."
        // moves nowhere.
        if (faceCounts[v] == 0) {
            continue;
        }
        const float k = static_cast<float>(faceCounts[v]);
        Vec3 mean = {sums[v].x / k, sums[v].y / k, sums[v].z / k};
        NormalizeOrZero(mean);
        sums[v] = mean;
    }
}

void ComputeTexCoords(uint8_t projection) {
    for (uint32_t i = 0; i < SceneMesh.VertexCount; ++i) {
        const long double x = SceneMesh.Vertices[i].x;
        const long double y = SceneMesh.Vertices[i].y;
        const long double z = SceneMesh.Vertices[i].z;
        long double u, v;
        switch (projection) {
            case 0:  // "p.xy"
                u = x * 256 + 256;
                v = y * 256 + 256;
                break;
            case 1:  // "p.xz": y and z, as users of this projection know it
                u = y * 256 + 256;
                v = z * 256 + 256;
                break;
            case 2:  // "p.yz"
                u = z * 256 + 256;
                v = y * 256 + 256;
                break;
            default: {  // "sph."
                // r is the distance from the centre, not from the y axis, so
                // v stays within 192..320.
                const long double r = std::sqrt(x * x + y * y + z * z);
                u = std::atan2(x, z) / (2 * Pi) * 256 + 256;
                v = std::atan2(y, r) / Pi * 256 + 256;
                break;
            }
        }
        int16_t tu = ToTexel(u);
        int16_t tv = ToTexel(v);
        if (projection <= 2) {
            // A fitted object reaches +-1, which lands one texel past the
            // map; the fillers drop every triangle touching such a corner.
            // Only that edge value moves in, onto the last texel.
            if (tu == MapSize) tu = MapSize - 1;
            if (tv == MapSize) tv = MapSize - 1;
        }
        SceneMesh.TexCoords[i] = {tu, tv};
    }
}

}  // namespace quorvane
