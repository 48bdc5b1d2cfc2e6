// The pieces that the files of the shadow pass share (ShadowWalk,
// ShadowMasks, ShadowBackdrop, ShadowPoints, DrawShadows and SpotLight
// .cpp). Private to src/render.
#pragma once
#include <immintrin.h>

#include <atomic>
#include <cstdint>
#include <utility>

#include "maths/VecMath.h"
#include "mesh/Buffers.h"
#include "render/ScanConvert.h"
#include "render/ShadowPass.h"

namespace quorvane {

// An edge of a shadow triangle for WalkTriangle: its column in 16.16 at
// the current row and its per-row step, StepOf(from, to) (ShadowEdgeStep or
// a form that gives the same quotients). The rows stepped over are one
// product, which wraps exactly as single steps do.
template <Fixed16 (*StepOf)(ShadowPoint, ShadowPoint)>
struct ShadowEdge {
    Fixed16 x;
    Fixed16 xStep;

    void Start(ShadowPoint from, ShadowPoint to) {
        x = WrapMul(from.x, 65536);
        xStep = StepOf(from, to);
    }
    void Step() { x = WrapAdd(x, xStep); }
    void StepRows(int32_t rows) {
        if (rows > 0) {
            x = WrapAdd(x, WrapMul(xStep, rows));
        }
    }
    // Arithmetic shift: the column rounds toward minus infinity.
    int32_t Column() const { return x >> 16; }
};


// Each byte of pixel less the matching byte of colour, never below 0.
inline uint32_t SubtractBytes(uint32_t pixel, uint32_t colour) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t p = (pixel >> shift) & 0xFFu;
        const uint32_t c = (colour >> shift) & 0xFFu;
        result |= (p > c ? p - c : 0u) << shift;
    }
    return result;
}

// The columns of a shadow span, min(xa, xb) up to but not including
// max(xa, xb), clipped to the width: left .. right - 1. False when none is
// left. Every shadow span (ShadowSpan, its twin, the marking) clips here.
[[gnu::always_inline]] inline bool ClippedColumns(int32_t xa, int32_t xb, int32_t width, int32_t& left,
                                                  int32_t& right) {
    if (xa > xb) {
        std::swap(xa, xb);
    }
    if (xa == xb || xa >= width || xb <= 0) {
        return false;
    }
    left = xa < 0 ? 0 : xa;
    right = xb > width ? width : xb;
    return true;
}

// Columns left..right - 1 of one row: each pixel takes its source colour,
// less colour byte by byte (floor 0) where its ShadowMask byte is 1, sixteen
// mask bytes at a time. In place (FromSource false, source the pixels
// themselves) a group without marks is left alone.
template <bool FromSource>
[[gnu::always_inline]] inline void DarkenMarkedColumns(uint32_t* pixels, const uint32_t* source, const uint8_t* mask,
                                                       int32_t left, int32_t right, uint32_t colour) {
    const __m128i darken = _mm_set1_epi32(static_cast<int32_t>(colour));
    const __m128i one = _mm_set1_epi8(1);
    int32_t x = left;
    for (; x + 16 <= right; x += 16) {
        const __m128i marks = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x)), one);
        if (!FromSource && _mm_movemask_epi8(marks) == 0) {
            continue;
        }
        const auto group = [&](int g, __m128i lanes) {
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x + 4 * g));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + x + 4 * g),
                             _mm_blendv_epi8(old, _mm_subs_epu8(old, darken), lanes));
        };
        group(0, _mm_cvtepi8_epi32(marks));
        group(1, _mm_cvtepi8_epi32(_mm_srli_si128(marks, 4)));
        group(2, _mm_cvtepi8_epi32(_mm_srli_si128(marks, 8)));
        group(3, _mm_cvtepi8_epi32(_mm_srli_si128(marks, 12)));
    }
    for (; x < right; ++x) {
        pixels[x] = mask[x] == 1 ? SubtractBytes(source[x], colour) : source[x];
    }
}

// The pixels of rows top..bottom - 1 and columns left..right - 1 whose

// The pixels of rows top..bottom - 1 and columns left..right - 1 whose
// ShadowMask byte is 1 lose colour byte by byte (floor 0): the second half
// of DrawShadows (ShadowMasks.cpp).
void DarkenMarked(int32_t top, int32_t bottom, int32_t left, int32_t right, uint32_t colour);
// The writes of ShadowMask that no ShadowMarks record (ShadowMasks.cpp): a
// record made before one of them no longer tells where the marks are.
void NoteShadowMaskWrite();
uint32_t ShadowMaskWriteCount();

// What the shadow pass keeps (ShadowPoints.cpp).
struct ShadowStateRecord {
    // The shadow corner of every vertex of this frame (see PrepareShadowPoints).
    // for ShadowPointCapacity vertices (FitShadowPointTable).
    ShadowPoint* ShadowPoints = nullptr;
    uint32_t ShadowPointCapacity = 0;
    // Counts the writes of ShadowMask that no ShadowMarks record.
    std::atomic<uint32_t> ShadowMaskWrites{0};
};
extern ShadowStateRecord ShadowState;  // one unit in several files: the shadow pass, whose files include this header

// The kept colours of record into its rows of FrameBuffer, less colour byte
// by byte (floor 0) where ShadowMask is 1 within rows top..bottom - 1 and
// columns left..right - 1 (the rectangle DrawShadows marked); the marked
// pixels of those rows that the backdrop leaves out lose colour in place.
// With no rectangle (left >= right) a plain copy (ShadowBackdrop.cpp).
void CopyBackdrop(const BackdropRecord& record, int32_t top, int32_t bottom, int32_t left, int32_t right,
                  uint32_t colour);

// Four Vec3 as the x, y and z lanes of three registers.
struct Vec3x4 {
    __m128 x, y, z;
};
inline Vec3x4 LoadVec3x4(const Vec3* v) {
    return {_mm_setr_ps(v[0].x, v[1].x, v[2].x, v[3].x), _mm_setr_ps(v[0].y, v[1].y, v[2].y, v[3].y),
            _mm_setr_ps(v[0].z, v[1].z, v[2].z, v[3].z)};
}

// VecNormalize of four vectors: 1 / sqrt in double precision, rounded to a
// float, as ReciprocalSqrtEstimate does.
inline void Normalize4(Vec3x4& v) {
    const __m128 lengthSquared =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d low = _mm_div_pd(one, _mm_sqrt_pd(_mm_cvtps_pd(lengthSquared)));
    const __m128d high = _mm_div_pd(one, _mm_sqrt_pd(_mm_cvtps_pd(_mm_movehl_ps(lengthSquared, lengthSquared))));
    const __m128 r = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    v.x = _mm_mul_ps(v.x, r);
    v.y = _mm_mul_ps(v.y, r);
    v.z = _mm_mul_ps(v.z, r);
}


}  // namespace quorvane
