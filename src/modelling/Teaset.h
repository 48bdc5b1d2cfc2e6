// The Bezier teapot, teacup and teaspoon: tessellated, welded, with the
// control-net overlay.
#pragma once
#include <cstdint>

#include "generated/TeasetData.h"
#include "mesh/SceneMesh.h"
#include "maths/VecMath.h"

namespace quorvane {

struct BezierSet {
    uint16_t* Indices;  // 16 per patch, 0-based after start-up
    Vec3* Points;
    uint16_t PatchCount;
    uint16_t PointCount;
};

// The teaset's state.
struct TeasetModelRecord {
    BezierSet SelectedSet = {};
    float WeldTolerance = 0;  // chosen by "set ap tol" at build time
    Vec3 ViewControlPoints[TeapotPointCount] = {};  // room for the largest set
    // The teaset's own copy of the published tables (generated/TeasetData.h),
    // made at their first use: the indices made 0-based once
    // (ConvertTeasetIndices), the points of a set fitted to the unit cube in
    // place by every build of that set.
    bool TablesCopied = false;
    bool IndicesConverted = false;
    uint16_t Indices[TeasetIndexCount] = {};
    Vec3 TeaspoonPoints[TeaspoonPointCount] = {};
    Vec3 TeapotPoints[TeapotPointCount] = {};
    Vec3 TeacupPoints[TeacupPointCount] = {};
    Vec3 PatchPoints[TeapotPatchCount * 16] = {};
};
extern TeasetModelRecord TeasetModel;
// ViewControlPoints become SelectedSet's points turned by ViewMatrix, the
// screen centre added: this frame's view of the control net. Nothing while
// no set is selected.
void ProjectControlPoints();

// Makes the teaset's copy of the published 1-based patch indices 0-based
// (TeasetModel.Indices); start-up calls it once, later calls change nothing.
void ConvertTeasetIndices();
// set: 1 teapot, 2 teacup, 3 teaspoon (the "bezier sr." states); tolerance
// is the state of "set ap tol", texProjection that of "tex. mapp.".
void BuildBezierSet(int set, uint8_t tolerance, uint8_t texProjection);
// 16 control points of one patch into (nu + 1)(nv + 1) vertices and 2 nu nv
// faces with indices local to the patch.
void TessellatePatch(const Vec3 control[16], int nu, int nv, Vec3* vertices, Face* faces);
// Merges near-coincident vertices of the object in place.
void WeldVertices(float tolerance);
// Overlays over FrameBuffer.
void DrawControlNet(const uint16_t* indices, const Vec3* points);
void DrawControlPointMarkers(const uint16_t* indices, uint16_t patchCount, const Vec3* points);

// As at process start: no Bezier set selected, the weld tolerance 0, and the
// teaset's copy of the published tables dropped, so that the next use copies
// them again (indices 1-based until ConvertTeasetIndices, points unfitted).
void ResetTeaset();

}  // namespace quorvane
