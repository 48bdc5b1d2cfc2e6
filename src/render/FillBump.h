// Bump-mapped triangles (draw mode 4): EnvTable looked up at the interpolated
// environment coordinates, displaced by the slopes of BumpMap at the
// interpolated texture coordinates. Depth-tested.
#pragma once
#include <cstdint>

#include "render/FillTextured.h"
#include "render/ScanConvert.h"

namespace quorvane {

// A corner of a bump-mapped face: pixel position, 16-bit depth, texture
// coordinates (ut column, vt row of BumpMap) and environment coordinates
// (ue, ve).
struct BumpCorner {
    int16_t x, y, z;
    int16_t ut, vt, ue, ve;
};

// Attributes of the bump and double-texture rows, all 24.8.
enum BumpAttribute { BumpDepth, BumpUt, BumpVt, BumpUe, BumpVe, BumpAttributeCount };

// One end of a bump row: column, a = {depth, ut, vt, ue, ve}.
using BumpEnd = ScanEnd<int32_t, BumpAttributeCount>;

// The edge walk of the bump and double-texture fillers. The depth (attribute
// 0) follows FixedRule. The table coordinates step along an edge at 255/256
// of the rate that would carry them to the next corner: (to - from) x 255 x
// (1 / dy) in single precision, rounded to nearest, ties to even; across a
// row they step by (right - left) / dx in single precision, rounded likewise.
// A quotient out of the 32-bit range gives INT32_MIN, as the processor's
// conversion does.
struct BumpRule : FixedRule {
    static Fixed8 EdgeStep(int k, int32_t from, int32_t to, int32_t dy) {
        if (k == BumpDepth) {
            return PlainStep(from, to, dy);
        }
        // Corner values are 16-bit: the product is exact in a float.
        const float reciprocal = 1.0f / static_cast<float>(dy);
        return NearestInt32(static_cast<float>((to - from) * 255) * reciprocal);
    }
    static Fixed8 SpanStep(int k, Fixed8 left, Fixed8 right, int32_t dx) {
        if (k == BumpDepth) {
            return FixedStep(left, right, dx);
        }
        return NearestInt32(static_cast<float>(WrapSub(right, left)) / static_cast<float>(dx));
    }
};

// The EnvTable element that a bump-mapped pixel shows, or a negative value
// when the displaced position leaves the table. The bump position is row
// vt >> 8, column ut >> 8 (index modulo 262144); the slopes are the left
// minus the right and the upper minus the lower neighbour, the neighbours
// wrapping round the map by index. The environment column is (ve >> 8) + gx
// and the row (ue >> 8) + gy: the second coordinate gives the column, the
// reverse of draw mode 3. The shifts are unsigned, so a coordinate that has
// drifted below 0 lands outside.
inline int32_t BumpEnvIndex(const uint8_t* bumpMap, Fixed8 ut, Fixed8 vt, Fixed8 ue, Fixed8 ve) {
    constexpr uint32_t Wrap = MapElements - 1;
    const uint32_t i = TableIndex(ut, vt);
    const int32_t gx = int32_t{bumpMap[(i - 1) & Wrap]} - int32_t{bumpMap[(i + 1) & Wrap]};
    const int32_t gy = int32_t{bumpMap[(i - MapSize) & Wrap]} - int32_t{bumpMap[(i + MapSize) & Wrap]};
    // Unsigned sums: a negative slope past column or row 0 wraps far outside.
    const uint32_t column = (static_cast<uint32_t>(ve) >> 8) + static_cast<uint32_t>(gx);
    const uint32_t row = (static_cast<uint32_t>(ue) >> 8) + static_cast<uint32_t>(gy);
    if (column >= static_cast<uint32_t>(MapSize) || row >= static_cast<uint32_t>(MapSize)) {
        return -1;
    }
    return static_cast<int32_t>(row * MapSize + column);
}

// Fills the triangle in the rows of band. A pixel in front of the stored
// depth records its depth and shows the displaced EnvTable element, or black
// (0) where that position leaves the table. No corner coordinate is checked.
// Writes FrameBuffer and DepthBuffer.
void FillTriangleBump(const BumpCorner& a, const BumpCorner& b, const BumpCorner& c, const uint8_t* bumpMap,
                      const uint32_t* envTable, RenderBand band);
// Row y between two ends (endA from the long edge), right end exclusive.
void BumpSpan(int32_t y, const BumpEnd& endA, const BumpEnd& endB, const uint8_t* bumpMap, const uint32_t* envTable,
              RenderBand band);

}  // namespace quorvane
