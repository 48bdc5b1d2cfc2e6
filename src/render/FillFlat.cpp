/*
 * Fills triangles with one colour under a depth test, with 24.8 depths in one family of functions
 * and float depths in the other. The 24.8 fill chooses between groups of eight and four pixels at
 * run time; both go through the same row and group templates and leave a tail without room to the
 * scalar loop. The float fill has a single walk and computes each pixel's depth from the left end
 * of its span. The run functions write the colour as given, so byte 3 has to be set before they
 * are called.
 */
#include "render/FillFlat.h"
#include "render/FillRows.h"

#include <immintrin.h>

#include "render/PixelLoops.h"

namespace quorvane {

namespace {

constexpr uint32_t OpaqueByte = 0xFF000000;

using FlatCornerRecord = ScanCorner<int32_t, 1>;
using FlatEnd = ScanEnd<int32_t, 1>;
using FloatCornerRecord = ScanCorner<float, 1>;
using FloatEnd = ScanEnd<float, 1>;

}  // namespace

// The reference for the grouped loop, which also calls it for its tail; the two must agree on the
// depth at each pixel.
void FlatRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 step, uint32_t colour) {
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, z)) {
            pixels[k] = colour;
        }
        // The depth moves on for hidden pixels too, so this stays outside the test. From z 256
        // with step 128 the pixels get 256, 384 and 512, which is 1, 1.5 and 2 in 24.8.
        z = WrapAdd(z, step);
    }
}

namespace {

// FlatRun's loop in groups of P, for the fills to run in place: the depths
// of a group compared at once; colour and depth go in through the mask of
// the lanes that passed, so no branch per pixel.
template <typename P>
[[gnu::always_inline]] inline void FlatGroups(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                              Fixed8 z, Fixed8 step, uint32_t colour) {
    // To match the scalar loop, lane j of the first group has to hold z + j x step. With z 256,
    // step 16 and four lanes that is 256, 272, 288, 304, and the next group starts at 320.
    PixelGroups<P, Lanes1, 1> run(LaneValues<Lanes1, 1>{{{z}}}, LaneValues<Lanes1, 1>{{{step}}});
    const P fill = P::All(static_cast<int32_t>(colour));
    RunPixelGroups<P>(
        count, room,
        [&](int32_t k, const auto& lanes) __attribute__((always_inline)) {
            // The type of lanes sets the width of the group, so the depths are fetched in that
            // type and the fill colour is brought to it before the store.
            const auto nearer = DepthTestStore(depths + k, run.template At<0>(lanes), lanes);
            if (nearer.AnySign()) {
                StorePixels(pixels + k, GroupLanes<std::decay_t<decltype(lanes)>>(fill), nearer);
            }
        },
        [&]() __attribute__((always_inline)) { run.Next(); },
        [&](int32_t k) { FlatRunScalar(pixels + k, depths + k, count - k, run.template First<0>(), step, colour); });
}

// The row of the shipped fills between two edges: SetUpLaneSpan, then the
// pixel loop in place.
template <typename Edge, typename Groups>
[[gnu::always_inline]] inline void FlatEdgeRow(int32_t y, const Edge& edgeA, const Edge& edgeB, uint32_t colour,
                                               Groups&& groups) {
    // DrawEdgeRow takes two ways to draw: the first lambda handles a pixel on its own, the second
    // a whole span. Both must apply the same test and write the same colour.
    DrawEdgeRow(
        y, edgeA, edgeB,
        [colour](uint32_t* pixel, int32_t* depth, const LaneValues<Lanes1, 1>& values) __attribute__((always_inline)) {
            if (DepthTestStore(depth, values[0].v)) {
                *pixel = colour;
            }
        },
        [&](uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, const LaneSpan<Lanes1, 1>& span) {
            groups(pixels, depths, count, room, span.a[0].v, span.step[0].v, colour);
        });
}

using FlatEdge = ScanEdge<FixedRule, Lanes1, 1>;

inline LaneCorner<Lanes1, 1> FlatLaneCorner(const FlatCorner& p) { return LaneCorner<Lanes1, 1>{p.x, p.y, {{{p.z}}}}; }

// FillTriangleFlat with eight-pixel groups.
[[gnu::target("avx2"), gnu::flatten, gnu::noipa]] void FillTriangleFlatWide(const FlatCorner& a, const FlatCorner& b,
                                                                            const FlatCorner& c, uint32_t opaque,
                                                                            RenderBand band) {
    // A lambda is a function of its own, so each one names the avx2 target again for the
    // eight-lane code inlined into it. Call this function only after Avx2PixelLoops() has said
    // yes.
    WalkTriangle<FlatEdge>(FlatLaneCorner(a), FlatLaneCorner(b), FlatLaneCorner(c), band,
                           [opaque](int32_t y, const FlatEdge& edgeA, const FlatEdge& edgeB)
                               __attribute__((target("avx2"))) {
                                   FlatEdgeRow(y, edgeA, edgeB, opaque,
                                               [](uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                                  Fixed8 z, Fixed8 step, uint32_t colour)
                                                   __attribute__((target("avx2"))) {
                                                       FlatGroups<Lanes8>(pixels, depths, count, room, z, step, colour);
                                                   });
                               });
}

// FillTriangleFlat with four-pixel groups.
[[gnu::noipa]] void FillTriangleFlatFour(const FlatCorner& a, const FlatCorner& b, const FlatCorner& c,
                                         uint32_t opaque, RenderBand band) {
    // The same walk and row as the wide fill; only the group width differs, so the pixels must
    // come out equal.
    WalkTriangle<FlatEdge>(FlatLaneCorner(a), FlatLaneCorner(b), FlatLaneCorner(c), band,
                           [opaque](int32_t y, const FlatEdge& edgeA, const FlatEdge& edgeB)
                               __attribute__((always_inline)) {
                                   FlatEdgeRow(y, edgeA, edgeB, opaque,
                                               [](uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                                                  Fixed8 z, Fixed8 step, uint32_t colour)
                                                   __attribute__((always_inline)) {
                                                       FlatGroups<Lanes4>(pixels, depths, count, room, z, step, colour);
                                                   });
                               });
}

}  // namespace

// Takes groups of four without asking for AVX2, and expects byte 3 of colour to be set already.
void FlatRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 step,
             uint32_t colour) {
    FlatGroups<Lanes4>(pixels, depths, count, room, z, step, colour);
}

void FlatRunFloatScalar(uint32_t* pixels, uint32_t* depths, int32_t count, float z, float step, uint32_t colour) {
    for (int32_t k = 0; k < count; ++k) {
        // Each depth from the left end rather than by repeated addition.
        if (DepthTestStoreFloat(depths + k, z + static_cast<float>(k) * step)) {
            pixels[k] = colour;
        }
    }
}

void FlatRunFloat(uint32_t* pixels, uint32_t* depths, int32_t count, float z, float step, uint32_t colour) {
    // Both loops share k: the first takes whole groups of four, the second what is left. No room
    // is needed, since nothing at or past count is read or written.
    int32_t k = 0;
    const __m128 left = _mm_set1_ps(z);
    const __m128 steps = _mm_set1_ps(step);
    const __m128i fill = _mm_set1_epi32(static_cast<int32_t>(colour));
    // The pixel numbers of the group as floats, raised by 4 a turn: 0 to 3, then 4 to 7.
    __m128 index = _mm_setr_ps(0, 1, 2, 3);
    const __m128 four = _mm_set1_ps(4);
    for (; k + 4 <= count; k += 4) {
        // The same z + k x step per lane as the scalar loop (k is exact in a float).
        const __m128 depth = _mm_add_ps(left, _mm_mul_ps(index, steps));
        // The depth words hold float bits, so they are read as floats without conversion. The
        // loads and stores are the unaligned kind because a span may start at any pixel.
        float* depthGroup = reinterpret_cast<float*>(depths + k);
        __m128i* pixelGroup = reinterpret_cast<__m128i*>(pixels + k);
        const __m128 stored = _mm_loadu_ps(depthGroup);
        // Strictly less: at equal depth the stored pixel stays. A NaN on either side compares
        // false and also leaves the pixel alone.
        const __m128 nearer = _mm_cmplt_ps(depth, stored);
        // All four lanes are written back, those that failed with the value just loaded.
        _mm_storeu_ps(depthGroup, _mm_blendv_ps(stored, depth, nearer));
        // The blend goes by bytes, but the mask is all ones or all zeros across a lane, so a pixel
        // is replaced whole or kept whole.
        _mm_storeu_si128(pixelGroup, _mm_blendv_epi8(_mm_loadu_si128(pixelGroup), fill, _mm_castps_si128(nearer)));
        index = _mm_add_ps(index, four);
    }
    // At most three pixels remain. With count 10 the groups cover 0 to 7 and this loop draws 8 and
    // 9, by the same formula, so there is no seam in the depths.
    for (; k < count; ++k) {
        if (DepthTestStoreFloat(depths + k, z + static_cast<float>(k) * step)) {
            pixels[k] = colour;
        }
    }
}

// One row between two given ends, set up by the same SetUpSpan as in the scalar fill but drawn by
// the four-lane run.
void FlatSpan(int32_t y, int32_t xA, Fixed8 zA, int32_t xB, Fixed8 zB, uint32_t colour, RenderBand band) {
    ScanSpan<int32_t, 1> span;
    if (!SetUpSpan<FixedRule, 1>(y, FlatEnd{xA, {zA}}, FlatEnd{xB, {zB}}, band, span)) {
        return;
    }
    FlatRun(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x, span.a[0],
            span.step[0], colour | OpaqueByte);
}

void FillTriangleFlatScalar(const FlatCorner& a, const FlatCorner& b, const FlatCorner& c, uint32_t colour,
                            RenderBand band) {
    // The 16-bit corner values widen to int32_t here, so the edges step in 32 bits.
    ScanTriangle<FixedRule, 1>(FlatCornerRecord{a.x, a.y, {a.z}}, FlatCornerRecord{b.x, b.y, {b.z}},
                               FlatCornerRecord{c.x, c.y, {c.z}}, band,
                               [&](int32_t y, const FlatEnd& endA, const FlatEnd& endB) {
                                   ScanSpan<int32_t, 1> span;
                                   if (SetUpSpan<FixedRule, 1>(y, endA, endB, band, span)) {
                                       FlatRunScalar(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x,
                                                     span.a[0], span.step[0], colour | OpaqueByte);
                                   }
                               });
}

void FillTriangleFlat(const FlatCorner& a, const FlatCorner& b, const FlatCorner& c, uint32_t colour,
                      RenderBand band) {
    // The one attribute, the depth, in a single lane: for one lane the
    // processor's division is quicker than the four-lane quotients.
    if (Avx2PixelLoops()) {
        // The opaque byte goes in once per triangle, before the walk, rather than in each row.
        FillTriangleFlatWide(a, b, c, colour | OpaqueByte, band);
    } else {
        FillTriangleFlatFour(a, b, c, colour | OpaqueByte, band);
    }
}

void FlatSpanFloat(int32_t y, int32_t xA, float zA, int32_t xB, float zB, uint32_t colour, RenderBand band) {
    ScanSpan<float, 1> span;
    if (!SetUpSpan<FloatDepthRule, 1>(y, FloatEnd{xA, {zA}}, FloatEnd{xB, {zB}}, band, span)) {
        return;
    }
    // The run wants the depths as unsigned words, so the address is built here from Layout instead
    // of DepthRow. The cast makes the row offset a size_t product.
    FlatRunFloat(FrameRow(y) + span.x, Layout.DepthBuffer + static_cast<size_t>(y) * Layout.RenderWidth + span.x,
                 span.end - span.x, span.a[0], span.step[0], colour | OpaqueByte);
}

void FillTriangleFlatFloat(const FlatFloatCorner& a, const FlatFloatCorner& b, const FlatFloatCorner& c,
                           uint32_t colour, RenderBand band) {
    // The one cheap reject of mode 10, before any set-up.
    if ((a.x < 0 && b.x < 0 && c.x < 0) || (a.y < 0 && b.y < 0 && c.y < 0)) {
        // All three corners must lie on the negative side of the same axis. With x at -5, -1 and 0
        // the triangle goes on to the walk, and corners past the right or bottom edge are not
        // tested here.
        return;
    }
    ScanTriangle<FloatDepthRule, 1>(FloatCornerRecord{a.x, a.y, {a.z}}, FloatCornerRecord{b.x, b.y, {b.z}},
                                    FloatCornerRecord{c.x, c.y, {c.z}}, band,
                                    [&](int32_t y, const FloatEnd& endA, const FloatEnd& endB) {
                                        // The colour is passed on unchanged because FlatSpanFloat
                                        // sets byte 3 itself.
                                        FlatSpanFloat(y, endA.x, endA.a[0], endB.x, endB.a[0], colour, band);
                                    });
}

}  // namespace quorvane
