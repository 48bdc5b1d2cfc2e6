#include "modelling/Teaset.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mesh/Buffers.h"
#include "mesh/Fitting.h"
#include "mesh/SceneMesh.h"
#include "modelling/MeshEditing.h"
#include "generated/TeasetData.h"
#include "render/Lines.h"
#include "render/RenderFrame.h"

namespace quorvane {

TeasetModelRecord TeasetModel;

namespace {

constexpr int MeshCapacity = 32768;
constexpr int PatchSteps = 8;
constexpr int PatchVertices = (PatchSteps + 1) * (PatchSteps + 1);  // 81
constexpr int PatchFaces = 2 * PatchSteps * PatchSteps;             // 128


// The weld tolerances of "set ap tol" "1", "2", "3".
const uint32_t WeldToleranceBits[3] = {0x3C1374BC, 0x3A6BEDFA, 0x38BCBE62};

float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The reciprocal estimate of the step count. For 8 steps this is the
// estimate's documented value 0.124969482, not 1/8: the patch edges then miss
// each other slightly and only the weld closes the seams.
float StepOf(int steps) {
    return steps == PatchSteps ? FloatFromBits(0x3DFFF000) : ReciprocalEstimate(static_cast<float>(steps));
}

// The published tables into the teaset's own copy, at their first use.
void CopyTeasetTables() {
    if (TeasetModel.TablesCopied) {
        return;
    }
    std::memcpy(TeasetModel.Indices, TeasetIndices, sizeof(TeasetModel.Indices));
    std::memcpy(TeasetModel.TeaspoonPoints, TeaspoonPoints, sizeof(TeasetModel.TeaspoonPoints));
    std::memcpy(TeasetModel.TeapotPoints, TeapotPoints, sizeof(TeasetModel.TeapotPoints));
    std::memcpy(TeasetModel.TeacupPoints, TeacupPoints, sizeof(TeasetModel.TeacupPoints));
    TeasetModel.TablesCopied = true;
}

BezierSet SetOf(int set) {
    CopyTeasetTables();
    uint16_t* indices = TeasetModel.Indices;
    switch (set) {
        case 1:
            return {indices + 16 * TeaspoonPatchCount, TeasetModel.TeapotPoints, TeapotPatchCount, TeapotPointCount};
        case 2:
            return {indices + 16 * (TeaspoonPatchCount + TeapotPatchCount), TeasetModel.TeacupPoints,
                    TeacupPatchCount, TeacupPointCount};
        default:
            return {indices, TeasetModel.TeaspoonPoints, TeaspoonPatchCount, TeaspoonPointCount};
    }
}

// Rounds a screen coordinate to the nearest integer (ties to even); false
// when it is not finite or far outside any surface.
bool RoundCoordinate(float value, int32_t& out) {
    if (!(std::fabs(value) < 1.0e9f)) {
        return false;
    }
    out = static_cast<int32_t>(std::nearbyint(value));
    return true;
}

}  // namespace

void ConvertTeasetIndices() {
    if (TeasetModel.IndicesConverted) {
        return;
    }
    CopyTeasetTables();
    for (uint16_t& index : TeasetModel.Indices) {
        index = static_cast<uint16_t>(index - 1);
    }
    TeasetModel.IndicesConverted = true;
}

void TessellatePatch(const Vec3 control[16], int nu, int nv, Vec3* vertices, Face* faces) {
    const float stepU = StepOf(nu);
    const float stepV = StepOf(nv);
    Vec3* out = vertices;
    float u = 0;
    for (int i = 0; i <= nu; ++i) {
        const float s = 1.0f - u;
        const float bu[4] = {s * (s * s), ((s * s) * 3.0f) * u, (s * 3.0f) * (u * u), (u * u) * u};
        float v = 0;
        for (int j = 0; j <= nv; ++j) {
            const float t = 1.0f - v;
            const float bv[4] = {(t * t) * t, ((t * v) * 3.0f) * t, ((t * v) * 3.0f) * v, (v * v) * v};
            float coordinate[3];
            for (int axis = 0; axis < 3; ++axis) {
                float d[4];
                for (int r = 0; r < 4; ++r) {
                    auto p = [&](int c) {
                        const Vec3& q = control[4 * r + c];
                        return axis == 0 ? q.x : axis == 1 ? q.y : q.z;
                    };
                    // Columns of the control grid are weighted by u, rows by v.
                    d[r] = (bu[0] * p(0) + bu[1] * p(1)) + (bu[2] * p(2) + bu[3] * p(3));
                }
                coordinate[axis] = (d[0] * bv[0] + d[1] * bv[1]) + (d[2] * bv[2] + d[3] * bv[3]);
            }
            *out++ = Vec3{coordinate[0], coordinate[1], coordinate[2]};
            v = v + stepV;
        }
        u = u + stepU;
    }
    Face* face = faces;
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
            const int a = (nv + 1) * i + j;
            const uint32_t k = static_cast<uint32_t>(a);
            const uint32_t down = k + static_cast<uint32_t>(nv) + 1;
            *face++ = Face{{k, down, k + 1}};
            *face++ = Face{{down, down + 1, k + 1}};
        }
    }
}

void WeldVertices(float tolerance) {
    const uint32_t n = SceneMesh.VertexCount;
    const Vec3* v = SceneMesh.Vertices;
    // Vertex i folds every earlier surviving vertex j with
    // v[i] - tol < v[j] <= v[i] + tol on each axis into itself: of a group
    // the last one survives, and chains fold transitively. Survivors are
    // kept in a grid of cells two tolerances wide so that each vertex only
    // tests its neighbourhood; the result is that of testing every pair.
    std::vector<uint32_t> foldedInto(n);
    std::vector<uint8_t> removed(n, 0);
    const float cell = tolerance > 0 ? 2.0f * tolerance : 1.0f;
    auto cellOf = [cell](float c) -> int64_t {
        const float q = std::floor(c / cell);
        if (!(std::fabs(q) < 1.0e15f)) return 0;  // non-finite points share one cell
        return static_cast<int64_t>(q);
    };
    auto key = [](int64_t x, int64_t y, int64_t z) {
        return static_cast<uint64_t>((x * 73856093) ^ (y * 19349663) ^ (z * 83492791));
    };
    std::unordered_map<uint64_t, std::vector<uint32_t>> grid;
    grid.reserve(n * 2);
    for (uint32_t i = 0; i < n; ++i) {
        foldedInto[i] = i;
        const Vec3 p = v[i];
        const int64_t cx = cellOf(p.x), cy = cellOf(p.y), cz = cellOf(p.z);
        for (int64_t x = cx - 1; x <= cx + 1; ++x) {
            for (int64_t y = cy - 1; y <= cy + 1; ++y) {
                for (int64_t z = cz - 1; z <= cz + 1; ++z) {
                    auto found = grid.find(key(x, y, z));
                    if (found == grid.end()) continue;
                    auto& members = found->second;
                    for (size_t m = 0; m < members.size();) {
                        const uint32_t j = members[m];
                        const Vec3 q = v[j];
                        if (p.x - tolerance < q.x && q.x <= p.x + tolerance && p.y - tolerance < q.y &&
                            q.y <= p.y + tolerance && p.z - tolerance < q.z && q.z <= p.z + tolerance) {
                            removed[j] = 1;
                            foldedInto[j] = i;
                            members[m] = members.back();
                            members.pop_back();
                        } else {
                            ++m;
                        }
                    }
                }
            }
        }
        grid[key(cx, cy, cz)].push_back(i);
    }
    // A folded vertex points at the vertex that took it; follow to the survivor.
    std::vector<uint32_t> newIndex(n);
    uint32_t next = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!removed[i]) newIndex[i] = next++;
    }
    for (uint32_t i = n; i-- > 0;) {
        // Folds always go to a later vertex, so resolving from the end sees
        // every target already resolved.
        if (removed[i]) newIndex[i] = newIndex[foldedInto[i]];
    }
    for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
        for (uint32_t& corner : SceneMesh.Faces[f].Corner) {
            if (corner < n) corner = newIndex[corner];
        }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (!removed[i]) SceneMesh.Vertices[kept++] = v[i];
    }
    SetMeshCounts(kept, SceneMesh.FaceCount);
}

void BuildBezierSet(int set, uint8_t tolerance, uint8_t texProjection) {
    TeasetModel.SelectedSet = SetOf(set);
    TeasetModel.WeldTolerance = FloatFromBits(WeldToleranceBits[tolerance % 3]);
    SetMeshCounts(MeshCapacity, MeshCapacity);
    AllocateMesh();
    FitToUnitCube(TeasetModel.SelectedSet.Points, TeasetModel.SelectedSet.PointCount);

    const int patches = TeasetModel.SelectedSet.PatchCount;
    for (int k = 0; k < 16 * patches; ++k) {
        TeasetModel.PatchPoints[k] = TeasetModel.SelectedSet.Points[TeasetModel.SelectedSet.Indices[k] % TeasetModel.SelectedSet.PointCount];
    }
    SetMeshCounts(0, 0);
    for (int p = 0; p < patches; ++p) {
        Face* faces = SceneMesh.Faces + SceneMesh.FaceCount;
        TessellatePatch(TeasetModel.PatchPoints + 16 * p, PatchSteps, PatchSteps, SceneMesh.Vertices + SceneMesh.VertexCount, faces);
        SetMeshCounts(SceneMesh.VertexCount + PatchVertices, SceneMesh.FaceCount + PatchFaces);
        for (int f = 0; f < PatchFaces; ++f) {
            for (uint32_t& corner : faces[f].Corner) corner += static_cast<uint32_t>(PatchVertices * p);
        }
    }
    WeldVertices(TeasetModel.WeldTolerance);
    // The mesh keeps the frame of the fitted control points: no second fit.
    ComputeFaceNormals();
    ComputeVertexNormals();
    ComputeTexCoords(texProjection);
}

void ProjectControlPoints() {
    if (TeasetModel.SelectedSet.Points == nullptr) return;
    TransformVectors(TeasetModel.SelectedSet.Points, TeasetModel.ViewControlPoints, TeasetModel.SelectedSet.PointCount,
                     RenderState.ViewMatrix);
    AddScreenCentre(TeasetModel.ViewControlPoints, 0, TeasetModel.SelectedSet.PointCount);
}

void DrawControlNet(const uint16_t* k, const Vec3* points) {
    const LineTarget target{Layout.FrameBuffer, static_cast<uint32_t>(Layout.RenderWidth)};
    auto segment = [&](uint16_t from, uint16_t to) {
        int32_t x0, y0, x1, y1;
        if (!RoundCoordinate(points[from].x, x0) || !RoundCoordinate(points[from].y, y0) ||
            !RoundCoordinate(points[to].x, x1) || !RoundCoordinate(points[to].y, y1)) {
            return;
        }
        const int32_t w = Layout.RenderWidth - 1;
        const int32_t h = Layout.RenderHeight - 1;
        if (x0 > 0 && x0 <= w && x1 > 0 && x1 <= w && y0 > 0 && y0 <= h && y1 > 0 && y1 <= h) {
            DrawLine(target, x0, y0, x1, y1);
        }
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) segment(k[4 * r + c], k[4 * r + c + 1]);
    }
    for (int m = 0; m < 12; ++m) segment(k[m], k[m + 4]);
}

void DrawControlPointMarkers(const uint16_t* indices, uint16_t patchCount, const Vec3* points) {
    for (int e = 0; e < 16 * patchCount; ++e) {
        const uint16_t k = indices[e];
        DrawMarker(points[k].x, points[k].y, k, Layout.RenderWidth - 4, Layout.RenderHeight - 4);
    }
}

void ResetTeaset() { TeasetModel = TeasetModelRecord{}; }

}  // namespace quorvane
