#include "render/FillBumpTextured.h"

#include "render/PixelLoops.h"

namespace quorvane {

namespace {

constexpr int Count = BumpTexturedAttributeCount;
using BumpTexturedValues = PackedValues<Count>;

template <typename Run>
void BumpTexturedRow(int32_t y, const BumpTexturedEnd& endA, const BumpTexturedEnd& endB, const uint8_t* bumpMap,
                     const uint32_t* envTable, const uint32_t* texture, RenderBand band, Run&& run) {
    ScanSpan<int32_t, Count> span;
    if (!SetUpSpan<BumpTexturedRule>(y, endA, endB, band, span)) {
        return;
    }
    run(FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, RenderWidth - span.x, span.a, span.step, bumpMap,
        envTable, texture);
}

}  // namespace

void BumpTexturedRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[Count],
                           const int32_t (&step)[Count], const uint8_t* bumpMap, const uint32_t* envTable,
                           const uint32_t* texture) {
    Fixed8 z = a[BumpDepth];
    Fixed8 ut = a[BumpUt];
    Fixed8 vt = a[BumpVt];
    Fixed8 ue = a[BumpUe];
    Fixed8 ve = a[BumpVe];
    Fixed8 us = a[BumpTexturedUs];
    Fixed8 vs = a[BumpTexturedVs];
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, z)) {
            const int32_t index = BumpEnvIndex(bumpMap, ut, vt, ue, ve);
            pixels[k] = index < 0 ? 0u : MultiplyBytes(envTable[index], texture[TableIndex(us, vs)]);
        }
        z = WrapAdd(z, step[BumpDepth]);
        ut = WrapAdd(ut, step[BumpUt]);
        vt = WrapAdd(vt, step[BumpVt]);
        ue = WrapAdd(ue, step[BumpUe]);
        ve = WrapAdd(ve, step[BumpVe]);
        us = WrapAdd(us, step[BumpTexturedUs]);
        vs = WrapAdd(vs, step[BumpTexturedVs]);
    }
}

namespace {

// BumpTexturedRunScalar with the slopes taken from a slope table.
void BumpTexturedRunScalarSloped(uint32_t* pixels, int32_t* depths, int32_t count, const int32_t (&a)[Count],
                                 const int32_t (&step)[Count], const uint32_t* slopes, const uint32_t* envTable,
                                 const uint32_t* texture) {
    int32_t v[Count];
    for (int i = 0; i < Count; ++i) {
        v[i] = a[i];
    }
    for (int32_t k = 0; k < count; ++k) {
        if (DepthTestStore(depths + k, v[BumpDepth])) {
            const int32_t index = SlopedEnvIndex(slopes, v[BumpUt], v[BumpVt], v[BumpUe], v[BumpVe]);
            pixels[k] = index < 0 ? 0u
                                  : MultiplyBytes(envTable[index], texture[TableIndex(v[BumpTexturedUs], v[BumpTexturedVs])]);
        }
        for (int i = 0; i < Count; ++i) {
            v[i] = WrapAdd(v[i], step[i]);
        }
    }
}

// The four-wide loop of a row, from the span's packed values and steps;
// indices(bumpIndices, ue, ve, outside) gives the environment indices of
// four pixels from their TableIndices(ut, vt), rest(pixels, depths, count,
// a) draws a tail that has no room for a group. With Shared the texture is
// read at (ut, vt): for corners whose (us, vs) equal their (ut, vt) the two
// pairs step alike, so the texture index is the bump index.
template <bool Shared = false, typename Indices, typename Rest>
[[gnu::always_inline]] inline void BumpTexturedRunWith(uint32_t* pixels, int32_t* depths, int32_t count,
                                                       int32_t room, const BumpTexturedValues& a,
                                                       const BumpTexturedValues& step, const uint32_t* envTable,
                                                       const uint32_t* texture, Indices&& indicesOf, Rest&& rest) {
    // Named registers rather than an array, so that they stay in registers.
    __m128i z = PixelLanes<BumpDepth>(a, step);
    __m128i ut = PixelLanes<BumpUt>(a, step);
    __m128i vt = PixelLanes<BumpVt>(a, step);
    __m128i ue = PixelLanes<BumpUe>(a, step);
    __m128i ve = PixelLanes<BumpVe>(a, step);
    __m128i us = PixelLanes<BumpTexturedUs>(a, step);
    __m128i vs = PixelLanes<BumpTexturedVs>(a, step);
    const __m128i zStep = GroupStepLanes<BumpDepth>(step);
    const __m128i utStep = GroupStepLanes<BumpUt>(step);
    const __m128i vtStep = GroupStepLanes<BumpVt>(step);
    const __m128i ueStep = GroupStepLanes<BumpUe>(step);
    const __m128i veStep = GroupStepLanes<BumpVe>(step);
    const __m128i usStep = GroupStepLanes<BumpTexturedUs>(step);
    const __m128i vsStep = GroupStepLanes<BumpTexturedVs>(step);
    RunGroups(
        count, room,
        [&](int32_t k, __m128i lanes) __attribute__((always_inline)) {
            const __m128i nearer = DepthTestStore4(depths + k, z, lanes);
            if (AnyLane(nearer)) {
                __m128i outside;
                const __m128i bumpIndices = TableIndices(ut, vt);
                const __m128i indices = indicesOf(bumpIndices, ue, ve, outside);
                const __m128i texels = Gather4(texture, Shared ? bumpIndices : TableIndices(us, vs));
                const __m128i lit = MultiplyBytes4(Gather4(envTable, indices), texels);
                StorePixels4(pixels + k, _mm_andnot_si128(outside, lit), nearer);
            }
            z = _mm_add_epi32(z, zStep);
            ut = _mm_add_epi32(ut, utStep);
            vt = _mm_add_epi32(vt, vtStep);
            ue = _mm_add_epi32(ue, ueStep);
            ve = _mm_add_epi32(ve, veStep);
            us = _mm_add_epi32(us, usStep);
            vs = _mm_add_epi32(vs, vsStep);
        },
        [&](int32_t k) {
            const int32_t left[Count] = {_mm_cvtsi128_si32(z),  _mm_cvtsi128_si32(ut), _mm_cvtsi128_si32(vt),
                                         _mm_cvtsi128_si32(ue), _mm_cvtsi128_si32(ve), _mm_cvtsi128_si32(us),
                                         _mm_cvtsi128_si32(vs)};
            rest(pixels + k, depths + k, count - k, left);
        });
}

}  // namespace

void BumpTexturedRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, const int32_t (&a)[Count],
                     const int32_t (&step)[Count], const uint8_t* bumpMap, const uint32_t* envTable,
                     const uint32_t* texture) {
    BumpTexturedRunWith(
        pixels, depths, count, room, PackValues(a), PackValues(step), envTable, texture,
        [bumpMap](__m128i at, __m128i ue, __m128i ve, __m128i& outside) {
            return BumpEnvIndicesAt(bumpMap, at, ue, ve, outside);
        },
        [&](uint32_t* p, int32_t* d, int32_t n, const int32_t (&left)[Count]) {
            BumpTexturedRunScalar(p, d, n, left, step, bumpMap, envTable, texture);
        });
}

void BumpTexturedSpan(int32_t y, const BumpTexturedEnd& endA, const BumpTexturedEnd& endB, const uint8_t* bumpMap,
                      const uint32_t* envTable, const uint32_t* texture, RenderBand band) {
    BumpTexturedRow(y, endA, endB, bumpMap, envTable, texture, band, BumpTexturedRun);
}

void FillTriangleBumpTexturedScalar(const BumpTexturedCorner& a, const BumpTexturedCorner& b,
                                    const BumpTexturedCorner& c, const uint8_t* bumpMap, const uint32_t* envTable,
                                    const uint32_t* texture, RenderBand band) {
    using Corner = ScanCorner<int32_t, Count>;
    const auto corner = [](const BumpTexturedCorner& p) {
        return Corner{p.x, p.y, {p.z, p.ut, p.vt, p.ue, p.ve, p.us, p.vs}};
    };
    ScanTriangle<BumpTexturedRule, Count>(
        corner(a), corner(b), corner(c), band, [&](int32_t y, const BumpTexturedEnd& endA, const BumpTexturedEnd& endB) {
            BumpTexturedRow(y, endA, endB, bumpMap, envTable, texture, band,
                            [](uint32_t* p, int32_t* d, int32_t n, int32_t, const int32_t(&v)[Count],
                               const int32_t(&st)[Count], const uint8_t* map, const uint32_t* env,
                               const uint32_t* tex) { BumpTexturedRunScalar(p, d, n, v, st, map, env, tex); });
        });
}

void FillTriangleBumpTextured(const BumpTexturedCorner& a, const BumpTexturedCorner& b, const BumpTexturedCorner& c,
                              const uint8_t* bumpMap, const uint32_t* envTable, const uint32_t* texture,
                              RenderBand band) {
    const auto corner = [](const BumpTexturedCorner& p) {
        return PackedCorner<Count>{
            p.x, p.y, {{_mm_setr_epi32(p.z, p.ut, p.vt, p.ue), _mm_setr_epi32(p.ve, p.us, p.vs, 0)}}};
    };
    ScanTrianglePacked<BumpTexturedPackedRule, Count>(
        corner(a), corner(b), corner(c), band,
        [bumpMap, envTable, texture](int32_t y, int32_t xA, const BumpTexturedValues& aA, int32_t xB,
                                     const BumpTexturedValues& aB) __attribute__((always_inline)) {
            PackedSpan<Count> span;
            if (!SetUpSpanPacked<BumpTexturedPackedRule, Count>(xA, aA, xB, aB, span)) {
                return;
            }
            BumpTexturedRunWith(
                FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, RenderWidth - span.x, span.a, span.step,
                envTable, texture,
                [bumpMap](__m128i at, __m128i ue, __m128i ve, __m128i& outside) {
                    return BumpEnvIndicesAt(bumpMap, at, ue, ve, outside);
                },
                [&](uint32_t* p, int32_t* d, int32_t n, const int32_t (&left)[Count]) {
                    int32_t steps[Count];
                    UnpackValues(span.step, steps);
                    BumpTexturedRunScalar(p, d, n, left, steps, bumpMap, envTable, texture);
                });
        });
}

namespace {

template <bool Shared>
void FillTriangleBumpTexturedSlopedWith(const BumpTexturedCorner& a, const BumpTexturedCorner& b,
                                        const BumpTexturedCorner& c, const uint32_t* slopes,
                                        const uint32_t* envTable, const uint32_t* texture, RenderBand band) {
    const auto corner = [](const BumpTexturedCorner& p) {
        return PackedCorner<Count>{
            p.x, p.y, {{_mm_setr_epi32(p.z, p.ut, p.vt, p.ue), _mm_setr_epi32(p.ve, p.us, p.vs, 0)}}};
    };
    ScanTrianglePacked<BumpTexturedPackedRule, Count>(
        corner(a), corner(b), corner(c), band,
        [slopes, envTable, texture](int32_t y, int32_t xA, const BumpTexturedValues& aA, int32_t xB,
                                     const BumpTexturedValues& aB) __attribute__((always_inline)) {
            PackedSpan<Count> span;
            if (!SetUpSpanPacked<BumpTexturedPackedRule, Count>(xA, aA, xB, aB, span)) {
                return;
            }
            BumpTexturedRunWith<Shared>(
                FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, RenderWidth - span.x, span.a, span.step,
                envTable, texture,
                [slopes](__m128i at, __m128i ue, __m128i ve, __m128i& outside) {
                    return SlopedEnvIndicesAt(slopes, at, ue, ve, outside);
                },
                [&](uint32_t* p, int32_t* d, int32_t n, const int32_t (&left)[Count]) {
                    // A tail without room is rare: the steps come out of
                    // their registers only here.
                    int32_t steps[Count];
                    UnpackValues(span.step, steps);
                    BumpTexturedRunScalarSloped(p, d, n, left, steps, slopes, envTable, texture);
                });
        });
}

bool SharesCoordinates(const BumpTexturedCorner& p) { return p.us == p.ut && p.vs == p.vt; }

// The eight-wide loop of a row with the slopes from a slope table: the
// four-wide loop's operations on eight pixels at once (the last four or fewer
// as four); rest(k) draws a tail from pixel k that has no room for a group.
// A row of four pixels or fewer (most rows of a finely divided object) is
// one group of four: it builds only the four-pixel lanes and no steps.
template <bool Shared, typename Rest>
[[gnu::target("avx2"), gnu::always_inline]] inline void BumpTexturedRunSloped8With(
    uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, const BumpTexturedValues& a,
    const BumpTexturedValues& step, const uint32_t* slopes, const uint32_t* envTable, const uint32_t* texture,
    Rest&& rest) {
    const auto group4 = [&](int32_t k, __m128i lanes, __m128i z, __m128i ut, __m128i vt, __m128i ue, __m128i ve,
                            __m128i us, __m128i vs) __attribute__((target("avx2"), always_inline)) {
        const __m128i nearer = DepthTestStore4(depths + k, z, lanes);
        if (AnyLane(nearer)) {
            __m128i outside;
            const __m128i bumpIndices = TableIndices(ut, vt);
            const __m128i indices = SlopedEnvIndicesAt(slopes, bumpIndices, ue, ve, outside);
            const __m128i texels = Gather4(texture, Shared ? bumpIndices : TableIndices(us, vs));
            const __m128i lit = MultiplyBytes4(Gather4(envTable, indices), texels);
            StorePixels4(pixels + k, _mm_andnot_si128(outside, lit), nearer);
        }
    };
    if (count <= 4 && (count == 4 || room >= 4)) {
        group4(0, FirstLanes(count), PixelLanes<BumpDepth>(a, step), PixelLanes<BumpUt>(a, step),
               PixelLanes<BumpVt>(a, step), PixelLanes<BumpUe>(a, step), PixelLanes<BumpVe>(a, step),
               PixelLanes<BumpTexturedUs>(a, step), PixelLanes<BumpTexturedVs>(a, step));
        return;
    }
    __m256i z = PixelLanes8<BumpDepth>(a, step);
    __m256i ut = PixelLanes8<BumpUt>(a, step);
    __m256i vt = PixelLanes8<BumpVt>(a, step);
    __m256i ue = PixelLanes8<BumpUe>(a, step);
    __m256i ve = PixelLanes8<BumpVe>(a, step);
    __m256i us = PixelLanes8<BumpTexturedUs>(a, step);
    __m256i vs = PixelLanes8<BumpTexturedVs>(a, step);
    const __m256i zStep = GroupStepLanes8<BumpDepth>(step);
    const __m256i utStep = GroupStepLanes8<BumpUt>(step);
    const __m256i vtStep = GroupStepLanes8<BumpVt>(step);
    const __m256i ueStep = GroupStepLanes8<BumpUe>(step);
    const __m256i veStep = GroupStepLanes8<BumpVe>(step);
    const __m256i usStep = GroupStepLanes8<BumpTexturedUs>(step);
    const __m256i vsStep = GroupStepLanes8<BumpTexturedVs>(step);
    RunGroups8(
        count, room,
        [&](int32_t k, __m256i lanes) __attribute__((target("avx2"), always_inline)) {
            const __m256i nearer = DepthTestStore8(depths + k, z, lanes);
            if (AnyLane8(nearer)) {
                __m256i outside;
                const __m256i bumpIndices = TableIndices8(ut, vt);
                const __m256i indices = SlopedEnvIndicesAt8(slopes, bumpIndices, ue, ve, outside);
                const __m256i texels = Gather8(texture, Shared ? bumpIndices : TableIndices8(us, vs));
                const __m256i lit = MultiplyBytes8(Gather8(envTable, indices), texels);
                StorePixels8(pixels + k, _mm256_andnot_si256(outside, lit), nearer);
            }
            z = _mm256_add_epi32(z, zStep);
            ut = _mm256_add_epi32(ut, utStep);
            vt = _mm256_add_epi32(vt, vtStep);
            ue = _mm256_add_epi32(ue, ueStep);
            ve = _mm256_add_epi32(ve, veStep);
            us = _mm256_add_epi32(us, usStep);
            vs = _mm256_add_epi32(vs, vsStep);
        },
        [&](int32_t k, __m128i lanes) __attribute__((target("avx2"), always_inline)) {
            group4(k, lanes, _mm256_castsi256_si128(z), _mm256_castsi256_si128(ut), _mm256_castsi256_si128(vt),
                   _mm256_castsi256_si128(ue), _mm256_castsi256_si128(ve), _mm256_castsi256_si128(us),
                   _mm256_castsi256_si128(vs));
        },
        [&](int32_t k) __attribute__((target("avx2"))) {
            const int32_t left[Count] = {FirstLane8(z),  FirstLane8(ut), FirstLane8(vt), FirstLane8(ue),
                                         FirstLane8(ve), FirstLane8(us), FirstLane8(vs)};
            rest(pixels + k, depths + k, count - k, left);
        });
}

// Asks for the memory that the next row's ends will read: the slope and
// texture elements at their bump positions, their depths and pixels. The
// rows of a small face are too short for the processor to look that far
// ahead itself.
template <bool Shared, typename Edge>
[[gnu::always_inline]] inline void PrefetchNextBumpRow(int32_t y, const Edge& edgeA, const Edge& edgeB,
                                                       const uint32_t* slopes, const uint32_t* texture) {
    if (y + 1 >= RenderHeight) {
        return;
    }
    const __m128i nextA = _mm_add_epi32(edgeA.a.g[0], edgeA.step.g[0]);
    const __m128i nextB = _mm_add_epi32(edgeB.a.g[0], edgeB.step.g[0]);
    // (z, z, ut, ut) and (vt, vt, ue, ue) of the two ends.
    const __m128i low = _mm_unpacklo_epi32(nextA, nextB);
    const __m128i high = _mm_unpackhi_epi32(nextA, nextB);
    const __m128i at = TableIndices(_mm_srli_si128(low, 8), high);
    const uint32_t atA = static_cast<uint32_t>(_mm_cvtsi128_si32(at));
    const uint32_t atB = static_cast<uint32_t>(_mm_extract_epi32(at, 1));
    _mm_prefetch(reinterpret_cast<const char*>(slopes + atA), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(slopes + atB), _MM_HINT_T0);
    if (Shared) {
        _mm_prefetch(reinterpret_cast<const char*>(texture + atA), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(texture + atB), _MM_HINT_T0);
    }
    const auto column = [](const Edge& edge) {
        const int32_t x = Fixed8Floor(WrapAdd(edge.x, edge.xStep));
        return x < 0 ? 0 : x >= RenderWidth ? RenderWidth - 1 : x;
    };
    const int32_t columnA = column(edgeA);
    const int32_t columnB = column(edgeB);
    _mm_prefetch(reinterpret_cast<const char*>(DepthRow(y + 1) + columnA), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(DepthRow(y + 1) + columnB), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(FrameRow(y + 1) + columnA), _MM_HINT_ET0);
    _mm_prefetch(reinterpret_cast<const char*>(FrameRow(y + 1) + columnB), _MM_HINT_ET0);
}

template <bool Shared>
[[gnu::target("avx2")]] void FillTriangleBumpTexturedSloped8With(const BumpTexturedCorner& a,
                                                                  const BumpTexturedCorner& b,
                                                                  const BumpTexturedCorner& c, const uint32_t* slopes,
                                                                  const uint32_t* envTable, const uint32_t* texture,
                                                                  RenderBand band) {
    const auto corner = [](const BumpTexturedCorner& p) {
        return PackedCorner<Count>{
            p.x, p.y, {{_mm_setr_epi32(p.z, p.ut, p.vt, p.ue), _mm_setr_epi32(p.ve, p.us, p.vs, 0)}}};
    };
    using Edge = PackedEdge<BumpTexturedPackedRule, Count>;
    ScanTrianglePackedEdges<BumpTexturedPackedRule, Count>(
        corner(a), corner(b), corner(c), band,
        [slopes, envTable, texture](int32_t y, const Edge& edgeA, const Edge& edgeB) __attribute__((target("avx2"))) {
            PrefetchNextBumpRow<Shared>(y, edgeA, edgeB, slopes, texture);
            const int32_t xA = Fixed8Floor(edgeA.x);
            const int32_t xB = Fixed8Floor(edgeB.x);
            const BumpTexturedValues& aA = edgeA.a;
            const BumpTexturedValues& aB = edgeB.a;
            PackedSpan<Count> span;
            if (!SetUpSpanPacked<BumpTexturedPackedRule, Count>(xA, aA, xB, aB, span)) {
                return;
            }
            BumpTexturedRunSloped8With<Shared>(
                FrameRow(y) + span.x, DepthRow(y) + span.x, span.end - span.x, RenderWidth - span.x, span.a, span.step,
                slopes, envTable, texture, [&](uint32_t* p, int32_t* d, int32_t n, const int32_t (&left)[Count]) {
                    int32_t steps[Count];
                    UnpackValues(span.step, steps);
                    BumpTexturedRunScalarSloped(p, d, n, left, steps, slopes, envTable, texture);
                });
        });
}

}  // namespace

void BumpTexturedRunSloped8(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, const int32_t (&a)[Count],
                            const int32_t (&step)[Count], const uint32_t* slopes, const uint32_t* envTable,
                            const uint32_t* texture) {
    BumpTexturedRunSloped8With<false>(pixels, depths, count, room, PackValues(a), PackValues(step), slopes, envTable,
                                      texture, [&](uint32_t* p, int32_t* d, int32_t n, const int32_t (&left)[Count]) {
                                          BumpTexturedRunScalarSloped(p, d, n, left, step, slopes, envTable, texture);
                                      });
}

void FillTriangleBumpTexturedSloped(const BumpTexturedCorner& a, const BumpTexturedCorner& b,
                                    const BumpTexturedCorner& c, const uint32_t* slopes, const uint32_t* envTable,
                                    const uint32_t* texture, RenderBand band) {
    // The dispatcher passes the texture coordinates twice.
    const bool shared = SharesCoordinates(a) && SharesCoordinates(b) && SharesCoordinates(c);
    if (Avx2PixelLoops()) {
        shared ? FillTriangleBumpTexturedSloped8With<true>(a, b, c, slopes, envTable, texture, band)
               : FillTriangleBumpTexturedSloped8With<false>(a, b, c, slopes, envTable, texture, band);
    } else if (shared) {
        FillTriangleBumpTexturedSlopedWith<true>(a, b, c, slopes, envTable, texture, band);
    } else {
        FillTriangleBumpTexturedSlopedWith<false>(a, b, c, slopes, envTable, texture, band);
    }
}

}  // namespace quorvane
