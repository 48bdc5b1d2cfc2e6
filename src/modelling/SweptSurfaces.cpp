/*
 * Builds triangle meshes from the two 24-point segments of ProfileCurve, either turned about an
 * axis, thickened into a tube, or one of each. A builder first secures mesh capacity, then writes
 * points into 576-point blocks of SweptScratch, turns each block by its segment's angles, adds the
 * faces, copies the points to SceneMesh, and ends with the counts and PrepareMesh. Within a block,
 * point j of copy or ring k sits at 24 x k + j, and the face code relies on that layout.
 * HalfVertexCount carries the tube size over to SegmentBox, which frames the current segment on
 * screen.
 */
#include "modelling/SweptSurfaces.h"

#include <cmath>

#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/SceneMesh.h"
#include "modelling/ProfilePanel.h"
#include "render/Lines.h"
#include "render/RenderFrame.h"

namespace quorvane {

SweptRecord Swept;

namespace {

constexpr int BlockSize = SweptBlockSize;
// BuildRevolution needs the most: 2 x 576 = 1152 vertices and 2 x 1104 = 2208 faces. The face
// writers check no bounds, so adding copies or rings means recalculating both limits.
constexpr uint32_t SweptVertexCapacity = 1440;
constexpr uint32_t SweptFaceCapacity = 2304;

struct Angle {
    float Sin, Cos;
};

// theta_k = k x (2 pi / 24 rounded to a float), in extended precision.
Angle ProfileAngle(int k) {
    const long double step = static_cast<float>(2.0L * 3.14159265358979323846264338327950288L / 24.0L);
    const long double theta = static_cast<long double>(k) * step;
    return {static_cast<float>(std::sin(theta)), static_cast<float>(std::cos(theta))};
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A degenerate profile (equal neighbours, A = B) gives non-numbers; such a
// point falls back onto its curve point so that nothing spreads.
Vec3 FiniteOr(const Vec3& v, const Vec3& curvePoint) { return Finite(v) ? v : Vec3{curvePoint.x, curvePoint.y, 0.0f}; }

// Only the direction survives. ProfileCopies adds no offset, so its copies turn about a parallel
// line through the origin.
Vec3 AxisDirection() {
    Vec3 u = VecSub(ProfileState.AxisEnds[1], ProfileState.AxisEnds[0]);
    VecNormalize(u);
    return u;
}

// The pipe builders take this length as the tube radius; equal axis ends shrink each ring to a
// point.
float AxisLength() {
    const Vec3 d = VecSub(ProfileState.AxisEnds[1], ProfileState.AxisEnds[0]);
    return std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
}

// segment selects the source points and block the destination. They differ in BuildPipeRevolution,
// which puts segment 1 into block 0.
void ProfileCopies(int segment, int block, Vec3 u) {
    for (int k = 0; k < 24; ++k) {
        // The sine is passed as AxisAngleMatrix's cosine and the cosine as its sine, which makes
        // the angle 90 degrees minus theta. k = 0 gives co = 0 and si = 1; k = 6 gives about 1 and
        // 0, the unturned profile.
        const Angle a = ProfileAngle(k);
        // Successive copies turn by -15 degrees, starting at +90.
        const Mat3 r = AxisAngleMatrix(u, a.Sin, a.Cos);
        Vec3* out = Swept.SweptScratch + BlockSize * block + 24 * k;
        TransformVectors(ProfileState.ProfileCurve + 24 * segment, out, 24, r);
        for (int j = 0; j < 24; ++j) out[j] = FiniteOr(out[j], ProfileState.ProfileCurve[24 * segment + j]);
    }
}

void TubeRings(int segment, float radius) {
    for (int j = 0; j < 24; ++j) {
        // The point after the last of segment 1 is the zero record behind the curve.
        const Vec3 c = ProfileState.ProfileCurve[24 * segment + j];
        const Vec3 next = ProfileState.ProfileCurve[24 * segment + j + 1];
        Vec3 t = VecSub(next, c);
        VecNormalize(t);
        // The half step to the next point lies along the turning axis t, so the turn leaves it
        // alone while the radius in z sweeps a circle. The ring is therefore centred midway
        // between c and next: for c = (0, 0), next = (2, 0) and radius 5, r is (1, 0, 5) and the
        // ring stays at x = 1.
        const Vec3 r{static_cast<float>((static_cast<long double>(c.x) + next.x) / 2 - c.x),
                     static_cast<float>((static_cast<long double>(c.y) + next.y) / 2 - c.y), radius};
        // k starts at 1, so ring point 0 has theta = 15 degrees and ring point 23 the full turn;
        // TubeFaces joins the two at the seam.
        for (int k = 1; k <= 24; ++k) {
            const Angle a = ProfileAngle(k);
            Vec3 p;
            TransformVectors(&r, &p, 1, AxisAngleMatrix(t, a.Sin, a.Cos));
            // Only x and y move back to the curve point, which takes the curve to lie in the plane
            // z = 0.
            p.x = p.x + c.x;
            p.y = p.y + c.y;
            Swept.SweptScratch[BlockSize * segment + 24 * j + k - 1] = FiniteOr(p, c);
        }
    }
}

// Turns the block about the centre of its bounding box by the segment's angles.
void TurnSegment(int block, int segment) {
    Vec3* points = Swept.SweptScratch + BlockSize * block;
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < BlockSize; ++i) {
        // One infinite coordinate would stretch the box without limit and spoil the centre for the
        // whole block.
        if (!Finite(points[i])) continue;
        const float c[3] = {points[i].x, points[i].y, points[i].z};
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = c[axis] < lo[axis] ? c[axis] : lo[axis];
            hi[axis] = c[axis] > hi[axis] ? c[axis] : hi[axis];
        }
    }
    if (!(lo[0] <= hi[0])) return;  // nothing finite to turn
    const Vec3 centre{lo[0] + (hi[0] - lo[0]) / 2, lo[1] + (hi[1] - lo[1]) / 2, lo[2] + (hi[2] - lo[2]) / 2};
    const long double turnZ = static_cast<long double>(ProfileState.SegmentAngles[segment].TurnZ) * AngleStep;
    const long double turnY = static_cast<long double>(ProfileState.SegmentAngles[segment].TurnY) * AngleStep;
    const Mat3 turn = BuildRotationMatrix(0.0f, 1.0f, static_cast<float>(std::sin(turnY)),
                                          static_cast<float>(std::cos(turnY)), static_cast<float>(std::sin(turnZ)),
                                          static_cast<float>(std::cos(turnZ)));
    for (int i = 0; i < BlockSize; ++i) {
        Vec3 p = VecSub(points[i], centre);
        TransformVectors(&p, &p, 1, turn);
        points[i] = Vec3{p.x + centre.x, p.y + centre.y, p.z + centre.z};
    }
}

Face MakeFace(uint32_t a, uint32_t b, uint32_t c) {
    return Face{{static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)}};
}

// Appends 23 x 23 x 2 + 46 = 1104 faces. q is the block's first mesh vertex, and face runs on from
// call to call so that parts follow each other. With q, k and j all 0 the cell gives (0, 24, 1)
// and (1, 24, 25).
void ProfileCopyFaces(uint32_t q, uint32_t& face) {
    for (uint32_t k = 0; k <= 22; ++k) {
        // 24 points have 23 gaps; j = 23 would tie the end of one copy to the start of the next.
        for (uint32_t j = 0; j <= 22; ++j) {
            const uint32_t a = q + 24 * k + j;
            SceneMesh.Faces[face++] = MakeFace(a, a + 24, a + 1);
            SceneMesh.Faces[face++] = MakeFace(a + 1, a + 24, a + 25);
        }
    }
    // The strip that closes the revolution between copy 23 and copy 0.
    for (uint32_t j = 0; j <= 22; ++j) {
        // a is in copy 0 and z in copy 23, as 552 = 23 x 24. The cell is cut along its other
        // diagonal but keeps the winding of the loop above: j = 0 with q = 0 gives (0, 1, 552) and
        // (552, 1, 553).
        const uint32_t a = q + j;
        const uint32_t z = q + 552 + j;
        SceneMesh.Faces[face++] = MakeFace(a, a + 1, z);
        SceneMesh.Faces[face++] = MakeFace(z, a + 1, z + 1);
    }
}

// rings counts the strips between rings, so rings + 1 rings must be filled. A strip takes 48
// faces: 22 strips use rings 0 to 22 and give 1056.
void TubeFaces(uint32_t q, uint32_t rings, uint32_t& face) {
    for (uint32_t i = 0; i < rings; ++i) {
        for (uint32_t m = 0; m <= 22; ++m) {
            const uint32_t a = q + 24 * i + m;
            SceneMesh.Faces[face++] = MakeFace(a, a + 24, a + 1);
            SceneMesh.Faces[face++] = MakeFace(a + 24, a + 25, a + 1);
        }
    }
    // The seam between ring point 23 and ring point 0.
    for (uint32_t i = 0; i < rings; ++i) {
        // Point 23 precedes point 0 here, and the corner order keeps the winding of the other
        // cells: (0, 23, 24) and (24, 23, 47) for the first ring.
        const uint32_t a = q + 24 * i;
        SceneMesh.Faces[face++] = MakeFace(a, a + 23, a + 24);
        SceneMesh.Faces[face++] = MakeFace(a + 24, a + 23, a + 47);
    }
}

// Has to run before any faces are written, since they go straight into SceneMesh.Faces. The counts
// set here only serve the allocation; the builders set the real ones once the faces are known.
void EnsureSweptCapacity() {
    if (MeshVertexCapacity() < SweptVertexCapacity || MeshFaceCapacity() < SweptFaceCapacity) {
        SetMeshCounts(SweptVertexCapacity, SweptFaceCapacity);
        AllocateMesh();
    }
}

void CopyVertices(uint32_t to, uint32_t from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) SceneMesh.Vertices[to + i] = Swept.SweptScratch[from + i];
}

}  // namespace

// Elements are worked out in long double and rounded once. About the z axis with co = 0 and si = 1
// the rows are (0, 1, 0), (-1, 0, 0) and (0, 0, 1).
Mat3 AxisAngleMatrix(Vec3 v, float co, float si) {
    const long double x = v.x, y = v.y, z = v.z, c = co, s = si;
    auto f = [](long double e) { return static_cast<float>(e); };
    return Mat3{{f(x * x + (1 - x * x) * c), f(x * y * (1 - c) + z * s), f(x * z * (1 - c) - y * s),
                 f(x * y * (1 - c) - z * s), f(y * y + (1 - y * y) * c), f(y * z * (1 - c) + x * s),
                 f(x * z * (1 - c) + y * s), f(y * z * (1 - c) - x * s), f(z * z + (1 - z * z) * c)}};
}

void BuildRevolution(uint8_t texProjection) {
    EnsureSweptCapacity();
    const Vec3 u = AxisDirection();
    for (int s = 0; s < 2; ++s) {
        ProfileCopies(s, s, u);
        // The block must be complete first, because the turn is about the centre of all its
        // points.
        TurnSegment(s, s);
    }
    uint32_t face = 0;
    ProfileCopyFaces(0, face);
    ProfileCopyFaces(BlockSize, face);
    CopyVertices(0, 0, 2 * BlockSize);
    SetMeshCounts(2 * BlockSize, static_cast<uint32_t>(face));
    PrepareMesh(texProjection);
}

void BuildPipe(uint8_t texProjection) {
    EnsureSweptCapacity();
    const float radius = AxisLength();
    TubeRings(0, radius);
    TubeRings(1, radius);
    TurnSegment(0, 0);
    TurnSegment(1, 1);
    uint32_t face = 0;
    TubeFaces(0, 22, face);
    // 21 strips end at ring 21, the last one inside the vertex count below.
    TubeFaces(BlockSize, 21, face);
    // Segment 1 keeps rings 0..21: 23 rings per curve point pair in all.
    uint32_t count = 23 * ProfileState.ProfileCurveCount;
    // 48 curve points give 1104 vertices: block 0 whole (576) and 22 rings of block 1 (528). Mesh
    // and scratch positions agree, so the faces need no shift.
    if (count > 23 * 2 * CurveSteps) count = 23 * 2 * CurveSteps;
    CopyVertices(0, 0, count);
    SetMeshCounts(static_cast<uint32_t>(count), static_cast<uint32_t>(face));
    Swept.HalfVertexCount = count / 2;
    PrepareMesh(texProjection);
}

void BuildPipeRevolution(uint8_t texProjection) {
    EnsureSweptCapacity();
    const float radius = AxisLength();
    const Vec3 u = AxisDirection();
    TubeRings(0, radius);
    TurnSegment(0, 0);
    uint32_t face = 0;
    TubeFaces(0, 22, face);
    const uint32_t tube = 23 * 24;
    // The tube must leave the scratch before the revolution overwrites block 0. Its 23 rings take
    // vertices 0 to 551.
    CopyVertices(0, 0, tube);
    Swept.HalfVertexCount = tube;
    // The revolution of segment 1 reuses block 0 of the scratch.
    ProfileCopies(1, 0, u);
    TurnSegment(0, 1);
    ProfileCopyFaces(tube, face);
    CopyVertices(tube, 0, BlockSize);
    SetMeshCounts(static_cast<uint32_t>(tube + BlockSize), static_cast<uint32_t>(face));
    PrepareMesh(texProjection);
}

void SegmentBox(uint8_t object) {
    const uint32_t s = ProfileState.CurrentSegment;
    const uint32_t h = Swept.HalfVertexCount;
    uint32_t first = 0;
    uint32_t count = 0;
    if (object == 3) {
        first = BlockSize * s;
        count = BlockSize;
    } else if (object == 4) {
        first = h * s;
        count = h;
    } else if (object == 5) {
        // The parts differ in size: segment 0 is the tube from vertex 0, segment 1 the 576
        // revolution vertices that start at h.
        first = s == 0 ? 0 : h + BlockSize * (s - 1);
        count = s == 0 ? h : BlockSize;
    } else {
        return;
    }
    // A block that would reach past the object is cut at its last vertex.
    const uint32_t end = first + count < SceneMesh.VertexCount ? first + count : SceneMesh.VertexCount;
    float lo[2] = {INFINITY, INFINITY};
    float hi[2] = {-INFINITY, -INFINITY};
    for (uint32_t i = first; i < end; ++i) {
        const Vec3 p = SceneMesh.ScreenVertices[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        lo[0] = p.x < lo[0] ? p.x : lo[0];
        lo[1] = p.y < lo[1] ? p.y : lo[1];
        hi[0] = p.x > hi[0] ? p.x : hi[0];
        hi[1] = p.y > hi[1] ? p.y : hi[1];
    }
    // The limits are still inverted when no finite vertex was found, which includes an empty
    // range.
    if (!(lo[0] <= hi[0])) return;
    // A render area under 4 pixels wide or high has no room for the box:
    // [1, W - 3] is empty and a clamped corner would lie outside the area.
    if (Layout.SegmentBoxLimit[0] < 1.0f || Layout.SegmentBoxLimit[1] < 1.0f) return;
    auto clamp = [](float v, float low, float high) { return v < low ? low : (v > high ? high : v); };
    int32_t corner[4];
    const float limits[2] = {Layout.SegmentBoxLimit[0], Layout.SegmentBoxLimit[1]};
    for (int axis = 0; axis < 2; ++axis) {
        // Both corners are clamped, so a segment wholly off screen becomes a line on the border:
        // with a limit of 637, x from 700 to 800 gives 637 twice.
        corner[axis] = static_cast<int32_t>(std::nearbyint(clamp(lo[axis], 1.0f, limits[axis])));
        corner[2 + axis] = static_cast<int32_t>(std::nearbyint(clamp(hi[axis], 1.0f, limits[axis])));
    }
    const LineTarget target{Layout.FrameBuffer, static_cast<uint32_t>(Layout.RenderWidth)};
    DrawLine(target, corner[0], corner[1], corner[2], corner[1]);
    DrawLine(target, corner[2], corner[1], corner[2], corner[3]);
    DrawLine(target, corner[2], corner[3], corner[0], corner[3]);
    DrawLine(target, corner[0], corner[3], corner[0], corner[1]);
}

void ResetSweptSurfaces() { Swept = SweptRecord{}; }

}  // namespace quorvane
