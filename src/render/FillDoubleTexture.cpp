#include "render/FillDoubleTexture.h"
#include "render/FillRows.h"

#include <cstddef>
#include <utility>

namespace quorvane {

namespace {

template <typename Run>
void DoubleTextureRow(int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB,
                      const uint32_t* envTable, const uint32_t* texture, RenderBand band, Run&& run) {
    ScanSpan<int32_t, BumpAttributeCount> span;
    if (!SetUpSpan<BumpRule>(y, endA, endB, band, span)) {
        return;
    }
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, Layout.RenderWidth - span.x, span.a, span.step, envTable,
        texture);
}

}  // namespace

void DoubleTextureRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[BumpAttributeCount],
                            const int32_t (&step)[BumpAttributeCount], const uint32_t* envTable,
                            const uint32_t* texture) {
    Fixed8 z = a[BumpDepth];
    Fixed8 ut = a[BumpUt];
    Fixed8 vt = a[BumpVt];
    Fixed8 ue = a[BumpUe];
    Fixed8 ve = a[BumpVe];
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, z)) {
            const uint32_t environment = envTable[TableIndex(ue, ve)];
            const uint32_t texel = texture[TableIndex(ut, vt)];
            pixels[k] = MultiplyBytes(environment, texel) | 0xFF000000u;
        }
        z = WrapAdd(z, step[BumpDepth]);
        ut = WrapAdd(ut, step[BumpUt]);
        vt = WrapAdd(vt, step[BumpVt]);
        ue = WrapAdd(ue, step[BumpUe]);
        ve = WrapAdd(ve, step[BumpVe]);
    }
}

namespace {

// The walk of the double-texture faces keeps its values in two registers
// per edge: the column and the depth (x, z, 0, 0) and the four table
// coordinates (ut, vt, ue, ve), all 24.8. Each quotient is the one BumpRule
// gives: the column and depth steps truncated (by a double reciprocal, exact
// for these counts and numerators), the coordinate steps rounded from single
// precision.

// 1.0f / d for d = 1..PackedCountMax (entry 0 unused): the same float as the
// division, which rounds to nearest too.
struct FloatReciprocalTableRecord {
    float Of[PackedCountMax + 1];
};
constexpr FloatReciprocalTableRecord MakeFloatReciprocalTable() {
    FloatReciprocalTableRecord table{};
    for (int32_t d = 1; d <= PackedCountMax; ++d) {
        table.Of[d] = 1.0f / static_cast<float>(d);
    }
    return table;
}
constexpr FloatReciprocalTableRecord FloatReciprocals = MakeFloatReciprocalTable();

inline float FloatReciprocal(int32_t count) {
    return count <= PackedCountMax ? FloatReciprocals.Of[count] : 1.0f / static_cast<float>(count);
}

// FixedStep of the depths in lane 1 of left and right, for count > 0, in
// every lane: one multiplication by the double reciprocal where the
// difference fits 32 bits and the count the table (TruncatedQuotients gives
// the reason it is exact), else the 64-bit division.
inline __m128i DepthSteps(__m128i left, __m128i right, int32_t count) {
    const __m128i difference = _mm_sub_epi32(right, left);
    const __m128i overflow = _mm_and_si128(_mm_xor_si128(right, left), _mm_xor_si128(right, difference));
    if (count > PackedCountMax || (_mm_movemask_ps(_mm_castsi128_ps(overflow)) & 2) != 0) [[unlikely]] {
        return _mm_set1_epi32(FixedStep(_mm_extract_epi32(left, 1), _mm_extract_epi32(right, 1), count));
    }
    // Lane 0 (the columns) comes along unused.
    const __m128d product = _mm_mul_pd(_mm_cvtepi32_pd(difference), _mm_set1_pd(Reciprocals.Of[count]));
    const __m128d away = _mm_or_pd(_mm_and_pd(product, _mm_set1_pd(-0.0)), _mm_set1_pd(1.0 / 4096));
    return _mm_shuffle_epi32(_mm_cvttpd_epi32(_mm_add_pd(product, away)), _MM_SHUFFLE(1, 1, 1, 1));
}

// A corner of the walk: row and its values as DoubleTextureEdge::Start takes them.
struct DoubleTextureWalkCorner {
    int32_t y;
    __m128i xz;
    __m128i coordinates;
};

struct DoubleTextureEdge {
    __m128i xz;  // x, z, 0, 0
    __m128i xzStep;
    __m128i coordinates;  // ut, vt, ue, ve
    __m128i coordinateStep;

    // The corners' plain values: (x, z, 0, 0) and (ut, vt, ue, ve).
    void Start(int32_t dy, __m128i fromXz, __m128i toXz, __m128i from, __m128i to) {
        xz = _mm_slli_epi32(fromXz, 8);
        coordinates = _mm_slli_epi32(from, 8);
        if (dy == 0) {
            xzStep = _mm_setzero_si128();
            coordinateStep = _mm_setzero_si128();
            return;
        }
        xzStep = PlainSteps(fromXz, toXz, dy);
        // 255/256 of the rate to the next corner (the products are exact in a float).
        const __m128 products = _mm_cvtepi32_ps(_mm_mullo_epi32(_mm_sub_epi32(to, from), _mm_set1_epi32(255)));
        coordinateStep = NearestInt32s(_mm_mul_ps(products, _mm_set1_ps(FloatReciprocal(dy))));
    }
    void Start(const DoubleTextureWalkCorner& from, const DoubleTextureWalkCorner& to) {
        Start(to.y - from.y, from.xz, to.xz, from.coordinates, to.coordinates);
    }
    void Step() {
        xz = _mm_add_epi32(xz, xzStep);
        coordinates = _mm_add_epi32(coordinates, coordinateStep);
    }
    void StepRows(int32_t rows) {
        if (rows <= 0) {
            return;
        }
        const __m128i n = _mm_set1_epi32(rows);
        xz = _mm_add_epi32(xz, _mm_mullo_epi32(xzStep, n));
        coordinates = _mm_add_epi32(coordinates, _mm_mullo_epi32(coordinateStep, n));
    }
    int32_t Column() const { return Fixed8Floor(_mm_cvtsi128_si32(xz)); }
};

static_assert(sizeof(BumpCorner) == 14 && offsetof(BumpCorner, ut) == 6, "BumpCorner read as two runs of four fields");

// One row ready to draw: pixels x <= column < end, depth and coordinates at
// column x and their per-pixel steps (nothing to draw without draw).
struct DoubleTextureRowSetUp {
    bool draw;
    int32_t x, end;
    __m128i z, zStep;  // the same in every lane
    __m128i coordinates, step;
};

// The four-wide loop of a double-texture row of count pixels from depth z
// and coordinates (ut, vt, ue, ve) and their per-pixel steps. The full
// groups come first; the last zero to three pixels form one more group where
// room allows, else go to the scalar loop.
[[gnu::always_inline]] inline void DoubleTextureRunQuick(uint32_t* pixels, int32_t* depths, int32_t count,
                                                         int32_t room, __m128i zStart, __m128i zStepPixel,
                                                         __m128i start, __m128i step, const uint32_t* envTable,
                                                         const uint32_t* texture) {
    // The coordinates at pixels 0..3, one register per pixel, turned into
    // one register per coordinate.
    const __m128i at1 = _mm_add_epi32(start, step);
    const __m128i at2 = _mm_add_epi32(at1, step);
    const __m128i at3 = _mm_add_epi32(at2, step);
    const __m128i t01 = _mm_unpacklo_epi32(start, at1);  // ut0 ut1 vt0 vt1
    const __m128i t23 = _mm_unpacklo_epi32(at2, at3);
    const __m128i e01 = _mm_unpackhi_epi32(start, at1);  // ue0 ue1 ve0 ve1
    const __m128i e23 = _mm_unpackhi_epi32(at2, at3);
    __m128i ut = _mm_unpacklo_epi64(t01, t23);
    __m128i vt = _mm_unpackhi_epi64(t01, t23);
    __m128i ue = _mm_unpacklo_epi64(e01, e23);
    __m128i ve = _mm_unpackhi_epi64(e01, e23);
    __m128i z = _mm_add_epi32(zStart, _mm_mullo_epi32(_mm_setr_epi32(0, 1, 2, 3), zStepPixel));
    const __m128i groupStep = _mm_slli_epi32(step, 2);
    const __m128i utStep = _mm_shuffle_epi32(groupStep, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128i vtStep = _mm_shuffle_epi32(groupStep, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128i ueStep = _mm_shuffle_epi32(groupStep, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128i veStep = _mm_shuffle_epi32(groupStep, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i zStep = _mm_slli_epi32(zStepPixel, 2);
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const auto group = [&](int32_t k, __m128i lanes) __attribute__((always_inline)) {
        const __m128i nearer = DepthTestStore4(depths + k, z, lanes);
        if (AnyLane(nearer)) {
            const __m128i environment = Gather4(envTable, TableIndices(ue, ve));
            const __m128i texels = Gather4(texture, TableIndices(ut, vt));
            StorePixels4(pixels + k, _mm_or_si128(MultiplyBytes4(environment, texels), opaque), nearer);
        }
    };
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        group(k, _mm_set1_epi32(-1));
        z = _mm_add_epi32(z, zStep);
        ut = _mm_add_epi32(ut, utStep);
        vt = _mm_add_epi32(vt, vtStep);
        ue = _mm_add_epi32(ue, ueStep);
        ve = _mm_add_epi32(ve, veStep);
    }
    if (k == count) {
        return;
    }
    if (k + 4 <= room) {
        group(k, FirstLanes(count - k));
        return;
    }
    // A tail without room is rare: the values come out of their registers
    // only here.
    alignas(16) int32_t steps[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(steps), step);
    const int32_t rest[BumpAttributeCount] = {_mm_cvtsi128_si32(z), _mm_cvtsi128_si32(ut), _mm_cvtsi128_si32(vt),
                                              _mm_cvtsi128_si32(ue), _mm_cvtsi128_si32(ve)};
    const int32_t restSteps[BumpAttributeCount] = {_mm_cvtsi128_si32(zStepPixel), steps[0], steps[1], steps[2],
                                                   steps[3]};
    DoubleTextureRunScalar(pixels + k, depths + k, count - k, rest, restSteps, envTable, texture);
}

}  // namespace

void DoubleTextureRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room,
                      const int32_t (&a)[BumpAttributeCount], const int32_t (&step)[BumpAttributeCount],
                      const uint32_t* envTable, const uint32_t* texture) {
    DoubleTextureRunQuick(pixels, depths, count, room, _mm_set1_epi32(a[BumpDepth]), _mm_set1_epi32(step[BumpDepth]),
                          _mm_setr_epi32(a[BumpUt], a[BumpVt], a[BumpUe], a[BumpVe]),
                          _mm_setr_epi32(step[BumpUt], step[BumpVt], step[BumpUe], step[BumpVe]), envTable, texture);
}

void DoubleTextureSpan(int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB,
                       const uint32_t* envTable, const uint32_t* texture, RenderBand band) {
    DoubleTextureRow(y, endA, endB, envTable, texture, band, DoubleTextureRun);
}

void FillTriangleDoubleTextureScalar(const DoubleTextureCorner& a, const DoubleTextureCorner& b,
                                     const DoubleTextureCorner& c, const uint32_t* envTable, const uint32_t* texture,
                                     RenderBand band) {
    using Corner = ScanCorner<int32_t, BumpAttributeCount>;
    const auto corner = [](const BumpCorner& p) { return Corner{p.x, p.y, {p.z, p.ut, p.vt, p.ue, p.ve}}; };
    ScanTriangle<BumpRule, BumpAttributeCount>(
        corner(a), corner(b), corner(c), band,
        [&](int32_t y, const DoubleTextureEnd& endA, const DoubleTextureEnd& endB) {
            DoubleTextureRow(y, endA, endB, envTable, texture, band,
                             [](uint32_t* p, int32_t* d, int32_t n, int32_t, const int32_t(&v)[BumpAttributeCount],
                                const int32_t(&st)[BumpAttributeCount], const uint32_t* env, const uint32_t* tex) {
                                 DoubleTextureRunScalar(p, d, n, v, st, env, tex);
                             });
        });
}

void FillTriangleDoubleTexture(const DoubleTextureCorner& a, const DoubleTextureCorner& b,
                               const DoubleTextureCorner& c, const uint32_t* envTable, const uint32_t* texture,
                               RenderBand band) {
    const auto corner = [](const DoubleTextureCorner& p) {
        // x, y, z, ut and ut, vt, ue, ve are each four neighbouring fields.
        const __m128i front = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.x)));
        const __m128i back = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.ut)));
        const __m128i xz =
            _mm_blend_epi16(_mm_shuffle_epi32(front, _MM_SHUFFLE(3, 3, 2, 0)), _mm_setzero_si128(), 0xF0);
        return DoubleTextureWalkCorner{p.y, xz, back};
    };
    // Each row is set up (its divisions issued) before the row above it is
    // drawn, so that they run while that row's pixels are drawn.
    const int32_t width = Layout.RenderWidth;
    const auto setUp = [&](DoubleTextureRowSetUp& row, int32_t rowY, const DoubleTextureEdge& longEdge,
                           const DoubleTextureEdge& shortEdge) __attribute__((always_inline)) {
        const int32_t xA = longEdge.Column();
        const int32_t xB = shortEdge.Column();
        const bool swapped = xA > xB;
        const int32_t left = swapped ? xB : xA;
        const int32_t right = swapped ? xA : xB;
        row.draw = xA != xB && left < width && right > 0;
        if (!row.draw) {
            return;
        }
        // The ends chosen by a mask rather than by reference, so that the
        // edges stay in registers.
        const __m128i swap = _mm_set1_epi32(-static_cast<int32_t>(swapped));
        const __m128i leftXz = _mm_blendv_epi8(longEdge.xz, shortEdge.xz, swap);
        const __m128i rightXz = _mm_blendv_epi8(shortEdge.xz, longEdge.xz, swap);
        __m128i coordinates = _mm_blendv_epi8(longEdge.coordinates, shortEdge.coordinates, swap);
        const __m128i rightCoordinates = _mm_blendv_epi8(shortEdge.coordinates, longEdge.coordinates, swap);
        const int32_t dx = right - left;
        __m128i z = _mm_shuffle_epi32(leftXz, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128i zStep = DepthSteps(leftXz, rightXz, dx);
        const __m128i difference = _mm_sub_epi32(rightCoordinates, coordinates);
        const __m128i step =
            NearestInt32s(_mm_div_ps(_mm_cvtepi32_ps(difference), _mm_set1_ps(static_cast<float>(dx))));
        int32_t x = left;
        if (left < 0) {
            z = _mm_add_epi32(z, _mm_mullo_epi32(zStep, _mm_set1_epi32(-left)));
            coordinates = _mm_add_epi32(coordinates, _mm_mullo_epi32(step, _mm_set1_epi32(-left)));
            x = 0;
        }
        row.x = x;
        row.end = right > width ? width : right;
        // The row's depths and pixels asked for now, a row before they are
        // read and written.
        const size_t at = static_cast<size_t>(rowY) * width + x;
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<const int32_t*>(Layout.DepthBuffer) + at), _MM_HINT_T0);
        __builtin_prefetch(Layout.FrameBuffer + at, 1);
        row.z = z;
        row.zStep = zStep;
        row.coordinates = coordinates;
        row.step = step;
    };
    // Row y is drawn once row y + 1 has been set up.
    DoubleTextureRowSetUp pending;
    pending.draw = false;
    int32_t pendingY = 0;
    const auto draw = [&]() __attribute__((always_inline)) {
        if (pending.draw) {
            DoubleTextureRunQuick(FrameRow(pendingY) + pending.x, DepthRow(pendingY) + pending.x,
                                  pending.end - pending.x, width - pending.x, pending.z, pending.zStep,
                                  pending.coordinates, pending.step, envTable, texture);
        }
    };
    WalkTriangle<DoubleTextureEdge>(
        corner(a), corner(b), corner(c), band,
        [&](int32_t y, const DoubleTextureEdge& longEdge, const DoubleTextureEdge& shortEdge)
            __attribute__((always_inline)) {
                DoubleTextureRowSetUp row;
                setUp(row, y, longEdge, shortEdge);
                draw();
                pending = row;
                pendingY = y;
            });
    draw();
}

}  // namespace quorvane
