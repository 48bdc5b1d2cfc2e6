// Bump-and-texture triangles (draw mode 8): the bump-displaced EnvTable
// lookup of draw mode 4 times a TextureImage element, byte by byte; BumpMap
// and the texture are addressed by two separately interpolated copies of the
// texture coordinates. Depth-tested.
#pragma once
#include <cstdint>

#include "render/FillDoubleTexture.h"

namespace quorvane {

// A corner: position, 16-bit depth, (ut, vt) for BumpMap, (ue, ve) for
// EnvTable and (us, vs) for the texture (the dispatcher passes the texture
// coordinates twice).
struct BumpTexturedCorner {
    int16_t x, y, z;
    int16_t ut, vt, ue, ve, us, vs;
};

// Attributes of a bump-and-texture row: the bump row's, then (us, vs).
enum BumpTexturedAttribute { BumpTexturedUs = BumpAttributeCount, BumpTexturedVs, BumpTexturedAttributeCount };

// One end of a row: column, a = {depth, ut, vt, ue, ve, us, vs}, all 24.8.
using BumpTexturedEnd = ScanEnd<int32_t, BumpTexturedAttributeCount>;

// The walk of this filler. Along an edge the depth follows FixedRule and the
// six table coordinates step by (to - from) / (dy / 255) in single precision,
// rounded to nearest (ties to even). Across a row all seven attributes, the
// depth included, step by (right - left) / dx in single precision, rounded
// likewise. A quotient out of the 32-bit range gives INT32_MIN.
struct BumpTexturedRule : FixedRule {
    static Fixed8 EdgeStep(int k, int32_t from, int32_t to, int32_t dy) {
        if (k == BumpDepth) {
            return PlainStep(from, to, dy);
        }
        return NearestInt32(static_cast<float>(to - from) / (static_cast<float>(dy) / 255.0f));
    }
    static Fixed8 SpanStep(int, Fixed8 left, Fixed8 right, int32_t dx) {
        return NearestInt32(static_cast<float>(WrapSub(right, left)) / static_cast<float>(dx));
    }
};

// Fills the triangle in the rows of band. A pixel in front of the stored
// depth records it; it is black (all four bytes 0) where the displaced
// environment position leaves the table, and otherwise that EnvTable element
// times the texture element at row vs >> 8, column us >> 8 (index modulo
// 262144), all four bytes. Writes FrameBuffer and DepthBuffer.
void FillTriangleBumpTextured(const BumpTexturedCorner& a, const BumpTexturedCorner& b, const BumpTexturedCorner& c,
                              const uint8_t* bumpMap, const uint32_t* envTable, const uint32_t* texture,
                              RenderBand band);
// Row y between two ends (endA from the long edge), right end exclusive.
void BumpTexturedSpan(int32_t y, const BumpTexturedEnd& endA, const BumpTexturedEnd& endB, const uint8_t* bumpMap,
                      const uint32_t* envTable, const uint32_t* texture, RenderBand band);

}  // namespace quorvane
