// Gouraud-shaded triangles: a colour per corner, interpolated linearly,
// depth-tested. Draw modes 2 (light-table colours) and 0 (spot-light colours).
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "render/ScanConvert.h"

namespace quorvane {

// A corner with a colour: pixel position, 16-bit depth and three components
// 0..255; c1 goes to byte 0 (blue), c2 to byte 1 (green), c3 to byte 2 (red).
struct GouraudCorner {
    int16_t x, y, z;
    int16_t c1, c2, c3;
};

// One end of a Gouraud row: column, a = {24.8 depth, c1, c2, c3}, the
// components as whole numbers.
using GouraudEnd = ScanEnd<int32_t, 4>;

// Fills the triangle in the rows of band, interpolating the colours; each
// row restarts its colours from whole numbers. Writes FrameBuffer and
// DepthBuffer where the triangle lies in front.
void FillTriangleGouraud(const GouraudCorner& a, const GouraudCorner& b, const GouraudCorner& c, RenderBand band);
// Row y between two ends (endA from the long edge), right end exclusive.
void GouraudSpan(int32_t y, const GouraudEnd& endA, const GouraudEnd& endB, RenderBand band);
// The same triangle through the reference walk (ScanTriangle, SetUpSpan) and
// the pixel-by-pixel loop: the twin that FillTriangleGouraud must equal.
void FillTriangleGouraudScalar(const GouraudCorner& a, const GouraudCorner& b, const GouraudCorner& c,
                               RenderBand band);

// The pixel loop of a span: count pixels from pixels/depths, pixel k at depth
// z + k x zStep and with the packed 24.8 components (lanes c1, c2, c3, 0)
// colour + k x colourStep, written where it passes the depth test. The
// four-wide version and its scalar twin give the same result; the four-wide
// one may read and write back unchanged the pixels up to room (>= count)
// from the first, in its last group (see RunGroups).
void GouraudRun(uint32_t* pixels, int32_t* depths, int32_t count, int32_t room, Fixed8 z, Fixed8 zStep,
                __m128i colour, __m128i colourStep);
void GouraudRunScalar(uint32_t* pixels, int32_t* depths, int32_t count, Fixed8 z, Fixed8 zStep, __m128i colour,
                      __m128i colourStep);

// The pixel of four packed 24.8 accumulators (c1, c2, c3, and a fourth that
// becomes byte 3): each rounded down and clamped to 0..255, by one shift and
// two saturating packs.
inline uint32_t GouraudPixel(__m128i accumulators) {
    const __m128i whole = _mm_srai_epi32(accumulators, 8);
    const __m128i zero = _mm_setzero_si128();
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(whole, zero), zero)));
}

}  // namespace quorvane
