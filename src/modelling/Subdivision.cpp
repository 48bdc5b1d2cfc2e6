#include "modelling/Subdivision.h"

#include <cstdlib>
#include <cstring>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "modelling/MeshEditing.h"
#include "render/RenderFrame.h"
#include "maths/VecMath.h"

namespace quorvane {

DisplacementRecord Displacement;

void SetTexKeyColour(uint32_t colour) { Displacement.TexKeyColour = colour; }

void SetDisplaceFactor(int32_t factor) { Displacement.DisplaceFactor = factor; }

namespace {

// The split edges, keyed by their unordered pair of corners. Each pair is
// entered once and found every later time, so the midpoints, their order and
// their indices are those of a search through all split edges so far.
struct EdgeTable {
    uint32_t* Keys;       // (smaller << 16 | larger) + 1; 0 = empty slot
    uint16_t* Midpoints;
    uint32_t Mask;
    uint32_t Shift;
};

EdgeTable CreateEdgeTable(uint32_t maxEdges) {
    // At most half full, so that probe runs stay short.
    uint32_t bits = 4;
    while ((1u << bits) < 2 * maxEdges) ++bits;
    EdgeTable table;
    table.Keys = ZeroBlock<uint32_t>((size_t{1} << bits) * sizeof(uint32_t));
    table.Midpoints = ZeroBlock<uint16_t>((size_t{1} << bits) * sizeof(uint16_t));
    table.Mask = (1u << bits) - 1;
    table.Shift = 32 - bits;
    return table;
}

void ReleaseEdgeTable(EdgeTable& table) {
    std::free(table.Keys);
    std::free(table.Midpoints);
    table.Keys = nullptr;
    table.Midpoints = nullptr;
}

// base + (other - base) / 2, per component in single precision.
Vec3 HalfWay(const Vec3& base, const Vec3& other) {
    return {base.x + (other.x - base.x) / 2.0f, base.y + (other.y - base.y) / 2.0f,
            base.z + (other.z - base.z) / 2.0f};
}

// The midpoint index of edge (p, q): the one recorded for the pair, or a new
// point at base + (other - base) / 2 appended to the point list as n.
uint16_t EdgeMidpoint(EdgeTable& table, Vec3* points, uint32_t& n, uint32_t p, uint32_t q, uint32_t base,
                      uint32_t other) {
    const uint32_t low = p < q ? p : q;
    const uint32_t high = p < q ? q : p;
    const uint32_t key = ((low << 16) | high) + 1;
    uint32_t slot = (key * 0x9E3779B1u) >> table.Shift;
    while (table.Keys[slot] != 0) {
        if (table.Keys[slot] == key) return table.Midpoints[slot];
        slot = (slot + 1) & table.Mask;
    }
    const uint16_t index = static_cast<uint16_t>(n);
    points[n++] = HalfWay(points[base], points[other]);
    table.Keys[slot] = key;
    table.Midpoints[slot] = index;
    return index;
}

// Inside the area: x and y each between the two corners, the smaller bound
// included and the larger excluded, the corners in either order. A non-number
// fails both comparisons of a pair alike and so lies outside.
bool InsideArea(const Vec3& point) {
    const float* c1 = MeshEdit.SubdivisionArea.AreaCorner1;
    const float* c2 = MeshEdit.SubdivisionArea.AreaCorner2;
    return ((point.x >= c1[0]) != (point.x >= c2[0])) && ((point.y >= c1[1]) != (point.y >= c2[1]));
}

// A texture coordinate kept on the nearest texel.
uint32_t ClampTexel(int16_t coordinate) {
    if (coordinate < 0) return 0;
    if (coordinate > MapSize - 1) return MapSize - 1;
    return static_cast<uint32_t>(coordinate);
}

}  // namespace

void SubdivideMesh() {
    const uint32_t vertexCount = SceneMesh.VertexCount;
    const uint32_t faceCount = SceneMesh.FaceCount;
    if (vertexCount > SubdivisionCountLimit || faceCount > SubdivisionCountLimit) return;
    if (vertexCount > 0 && SceneMesh.ScreenVertices == nullptr) return;

    // The point list is built in the new Vertices array and turned back into
    // model space in place at the end; 20 spare bytes as for every Vertices.
    const uint32_t pointCapacity = vertexCount + 3 * faceCount;
    Vec3* points = ZeroBlock<Vec3>(pointCapacity * sizeof(Vec3) + 20);
    Face* newFaces = ZeroBlock<Face>(4 * faceCount * sizeof(Face));
    EdgeTable edges = CreateEdgeTable(3 * faceCount);
    if (vertexCount > 0) std::memcpy(points, SceneMesh.ScreenVertices, vertexCount * sizeof(Vec3));

    uint32_t n = vertexCount;
    uint32_t newFaceCount = 0;
    for (uint32_t f = 0; f < faceCount; ++f) {
        const Face face = SceneMesh.Faces[f];
        const uint32_t a = face.Corner[0], b = face.Corner[1], c = face.Corner[2];
        const bool valid = a < vertexCount && b < vertexCount && c < vertexCount;
        if (!valid || !(InsideArea(points[a]) || InsideArea(points[b]) || InsideArea(points[c]))) {
            newFaces[newFaceCount++] = face;
            continue;
        }
        const uint16_t ab = EdgeMidpoint(edges, points, n, a, b, a, b);
        const uint16_t bc = EdgeMidpoint(edges, points, n, b, c, c, b);
        const uint16_t ca = EdgeMidpoint(edges, points, n, c, a, c, a);
        // The four children keep the parent's winding.
        newFaces[newFaceCount++] = {{ca, a, ab}};
        newFaces[newFaceCount++] = {{bc, ab, b}};
        newFaces[newFaceCount++] = {{ca, ab, bc}};
        newFaces[newFaceCount++] = {{bc, c, ca}};
    }
    ReleaseEdgeTable(edges);

    // The screen-centre translation stays in: it shifts every vertex alike,
    // and the refit that follows takes it out again.
    const Mat3 inverse = MatInverse3(RenderState.ViewMatrix);
    TransformVectors(points, points, n, inverse);

    ReplaceMeshPoints(points, newFaces, n, newFaceCount);
}

void DisplaceMesh() {
    const uint32_t vertexCount = SceneMesh.VertexCount;
    if (SceneMesh.Vertices == nullptr || SceneMesh.VertexNormals == nullptr || SceneMesh.TexCoords == nullptr) {
        return;
    }
    const uint32_t key = Displacement.TexKeyColour & 0x00FFFFFFu;
    const float factor = static_cast<float>(Displacement.DisplaceFactor);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const TexCoord coord = SceneMesh.TexCoords[i];
        // Coordinates of 512 occur at the very edge of a fitted object.
        const uint32_t texel = Maps.TextureImage[ClampTexel(coord.v) * MapSize + ClampTexel(coord.u)];
        if ((texel & 0x00FFFFFFu) == key) continue;
        const uint32_t brightness = (texel & 0xFF) + ((texel >> 8) & 0xFF) + ((texel >> 16) & 0xFF);
        const float step = static_cast<float>(brightness) / factor;
        const Vec3 normal = SceneMesh.VertexNormals[i];
        Vec3& vertex = SceneMesh.Vertices[i];
        vertex.x += normal.x * step;
        vertex.y += normal.y * step;
        vertex.z += normal.z * step;
    }
}

void ResetDisplacement() { Displacement = DisplacementRecord{}; }

}  // namespace quorvane
