// The heart and the tetrahedron stored in the program.
#pragma once
#include <cstdint>

#include "mesh/SceneMesh.h"

namespace quorvane {

constexpr int HeartVertexRecords = 76;
constexpr int HeartFaceRecords = 109;

// x, y, z of each heart point as signed 16-bit model units (y grows
// downwards, as on screen), record after record, then the end marker
// 0xFFFFFFFF in the place of the next record.
extern const int16_t HeartVertexTable[HeartVertexRecords * 3 + 2];
// The heart's faces as three 0-based vertex indices each, then the end marker.
extern const uint16_t HeartFaceTable[HeartFaceRecords * 3 + 2];

extern const Vec3 TetraVertexTable[4];
extern const Face TetraFaceTable[4];

// Replace the object (76 vertices and 109 faces; 4 and 4), allocating when
// the arrays are too small. The caller runs PrepareMesh afterwards.
void BuildHeart();
void BuildTetrahedron();

}  // namespace quorvane
