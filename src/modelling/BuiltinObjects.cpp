#include "modelling/BuiltinObjects.h"

#include <cstring>

namespace quorvane {

// The heart stands upright in model units (y grows downwards): two lobes
// whose tops lie at y = 175 above the tip at (212, 350), a cross rising from
// the notch, and a crown of thorns around its middle. The body is a slab:
// the front layer at z = 0 bulges to z = -20 at its two inner points, the
// back layer at z = 20 bulges to z = 40.
constexpr int16_t HeartVertexTable[HeartVertexRecords * 3 + 2] = {
    // 0..11: front outline, clockwise on screen from the top of the left lobe.
    125, 175, 0,   175, 175, 0,   212, 212, 0,   250, 175, 0,
    300, 175, 0,   335, 208, 0,   315, 265, 0,   265, 312, 0,
    212, 350, 0,   160, 312, 0,   110, 265, 0,    90, 208, 0,
    // 12, 13: the front layer's inner points.
    175, 250, -20, 250, 250, -20,
    // 14..25: the cross, clockwise from the top-left corner of its upright.
    200, 100, 0,   225, 100, 0,   225, 125, 0,   250, 125, 0,
    250, 150, 0,   225, 150, 0,   225, 200, 0,   200, 200, 0,
    200, 150, 0,   175, 150, 0,   175, 125, 0,   200, 125, 0,
    // 26..51: the back layer.
    125, 175, 20,  175, 175, 20,  212, 212, 20,  250, 175, 20,
    300, 175, 20,  335, 208, 20,  315, 265, 20,  265, 312, 20,
    212, 350, 20,  160, 312, 20,  110, 265, 20,   90, 208, 20,
    175, 250, 40,  250, 250, 40,
    200, 100, 20,  225, 100, 20,  225, 125, 20,  250, 125, 20,
    250, 150, 20,  225, 150, 20,  225, 200, 20,  200, 200, 20,
    200, 150, 20,  175, 150, 20,  175, 125, 20,  200, 125, 20,
    // 52..63: the crown's upper edge, from the left round the back.
     50, 250, -25,  75, 250, 45,  130, 250, 90,  210, 250, 100,
    290, 250, 88,  350, 250, 50,  380, 250, -10, 355, 250, -65,
    295, 250, -97, 215, 250, -100, 140, 250, -92, 80, 250, -68,
    // 64..69: points 52, 54, ..., 62 again at the crown's lower edge.
     50, 265, -25, 130, 265, 90,  290, 265, 88,  380, 265, -10,
    295, 265, -97, 140, 265, -92,
    // 70..75: one thorn standing out beside each of 64..69.
     50, 246, -75,  95, 256, 112, 270, 248, 150, 380, 258, 50,
    330, 252, -120, 150, 240, -125,
    // End marker: the 32 bits where record 76 would begin.
    -1, -1,
};

// Face (a, b, c) faces the side from which a, b, c run counter-clockwise, so
// the front layer's faces point to -z, the back layer's to +z and the walls
// outwards.
const uint16_t HeartFaceTable[HeartFaceRecords * 3 + 2] = {
    // 0..13: front layer, a fan round 12 over the left half, the strip
    // between the inner points, a fan round 13 over the right half.
    1, 0, 12,    2, 1, 12,    0, 11, 12,   11, 10, 12,  10, 9, 12,   9, 8, 12,
    12, 13, 2,   3, 2, 13,    4, 3, 13,    5, 4, 13,    6, 5, 13,    7, 6, 13,
    8, 7, 13,    13, 12, 8,
    // 14..27: back layer, the same fans turned round.
    26, 27, 38,  27, 28, 38,  37, 26, 38,  36, 37, 38,  35, 36, 38,  34, 35, 38,
    39, 38, 28,  28, 29, 39,  29, 30, 39,  30, 31, 39,  31, 32, 39,  32, 33, 39,
    33, 34, 39,  38, 39, 34,
    // 28..37: front of the cross: top arm, centre, right, bottom, left arm.
    15, 14, 25,  16, 15, 25,  16, 25, 22,  19, 16, 22,  17, 16, 19,  18, 17, 19,
    19, 22, 21,  20, 19, 21,  25, 24, 23,  22, 25, 23,
    // 38..43: the ends of the cross's top, right and left arms.
    14, 15, 40,  15, 41, 40,  17, 18, 43,  18, 44, 43,  23, 24, 49,  24, 50, 49,
    // 44..67: the heart's side wall, two faces per outline edge.
    0, 1, 26,    1, 27, 26,   1, 2, 27,    2, 28, 27,   2, 3, 28,    3, 29, 28,
    3, 4, 29,    4, 30, 29,   4, 5, 30,    5, 31, 30,   5, 6, 31,    6, 32, 31,
    6, 7, 32,    7, 33, 32,   7, 8, 33,    8, 34, 33,   8, 9, 34,    9, 35, 34,
    9, 10, 35,   10, 36, 35,  10, 11, 36,  11, 37, 36,  11, 0, 37,   0, 26, 37,
    // 68..77: back of the cross.
    40, 41, 51,  41, 42, 51,  51, 42, 48,  42, 45, 48,  42, 43, 45,  43, 44, 45,
    48, 45, 47,  45, 46, 47,  50, 51, 49,  51, 48, 49,
    // 78..89: the cross's sides that face sideways and upwards (its foot
    // stands in the notch and the arms' undersides are left open).
    15, 16, 41,  16, 42, 41,  16, 17, 42,  17, 43, 42,  19, 20, 45,  20, 46, 45,
    21, 22, 47,  22, 48, 47,  24, 25, 50,  25, 51, 50,  25, 14, 51,  14, 40, 51,
    // 90: the gap between the cross's foot and the notch, in front.
    20, 21, 2,
    // 91..102: the crown, a saw-tooth band hanging from its upper edge.
    52, 53, 64,  53, 54, 65,  54, 55, 65,  55, 56, 66,  56, 57, 66,  57, 58, 67,
    58, 59, 67,  59, 60, 68,  60, 61, 68,  61, 62, 69,  62, 63, 69,  63, 52, 64,
    // 103..108: the thorns.
    64, 52, 70,  65, 54, 71,  66, 56, 72,  67, 58, 73,  68, 60, 74,  69, 62, 75,
    // End marker.
    0xFFFF, 0xFFFF,
};

const Vec3 TetraVertexTable[4] = {
    {-1.0f, -1.0f, 1.0f},
    {1.0f, -1.0f, 1.0f},
    {0.0f, 1.0f, 0.0f},
    {0.0f, -1.0f, -1.0f},
};

const Face TetraFaceTable[4] = {
    {{0, 1, 2}},
    {{2, 3, 0}},
    {{2, 1, 3}},
    {{1, 0, 3}},
};

namespace {

constexpr uint32_t EndMarker = 0xFFFFFFFFu;

// The number of records before the end marker, found the way the builder
// walks the table.
constexpr int CountHeartRecords() {
    int records = 0;
    while (static_cast<uint16_t>(HeartVertexTable[records * 3]) != 0xFFFF ||
           static_cast<uint16_t>(HeartVertexTable[records * 3 + 1]) != 0xFFFF) {
        ++records;
    }
    return records;
}
static_assert(CountHeartRecords() == HeartVertexRecords, "a heart record must not begin with the end marker");

// Sets the counts and gives the object fresh arrays of exactly that size.
void ReplaceMesh(uint32_t vertexCount, uint32_t faceCount) {
    SetMeshCounts(vertexCount, faceCount);
    AllocateMesh();
}

}  // namespace

void BuildHeart() {
    ReplaceMesh(HeartVertexRecords, HeartFaceRecords);
    // The face count is fixed; the marker behind the faces is not consulted.
    for (int f = 0; f < HeartFaceRecords; ++f) {
        const uint16_t* corners = HeartFaceTable + 3 * f;
        SceneMesh.Faces[f] = Face{{corners[0], corners[1], corners[2]}};
    }

    // The vertex walk ends at the first record position whose first 32 bits
    // are the marker.
    uint32_t count = 0;
    for (const int16_t* record = HeartVertexTable;; record += 3) {
        uint32_t head;
        std::memcpy(&head, record, sizeof(head));
        if (head == EndMarker) {
            break;
        }
        SceneMesh.Vertices[count] = {static_cast<float>(record[0]), static_cast<float>(record[1]),
                                     static_cast<float>(record[2])};
        ++count;
    }
    SetMeshCounts(count, SceneMesh.FaceCount);
}

void BuildTetrahedron() {
    ReplaceMesh(4, 4);
    std::memcpy(SceneMesh.Vertices, TetraVertexTable, sizeof(TetraVertexTable));
    std::memcpy(SceneMesh.Faces, TetraFaceTable, sizeof(TetraFaceTable));
}

}  // namespace quorvane
