#include "render/FillGouraud.h"

#include <immintrin.h>

namespace quorvane {

namespace {

// Edges carry the components in 24.8; a span works on them in 24.8 too, but
// starts from whole numbers (the fraction cut off, cL x 256) and a left clip
// moves them on by whole numbers only, as if cL += (step x n) >> 8.
struct GouraudRule : FixedRule {
    static Fixed8 ClipAdvance(int k, Fixed8 value, Fixed8 step, int32_t n) {
        const Fixed8 advance = WrapMul(step, n);
        return WrapAdd(value, k == 0 ? advance : static_cast<int32_t>(static_cast<uint32_t>(advance) & ~0xFFu));
    }
};

using GouraudCornerRecord = ScanCorner<int32_t, 4>;

// Whole-number ends to the span's 24.8 form.
inline GouraudEnd ToSpanForm(const GouraudEnd& end) {
    return GouraudEnd{end.x, {end.a[0], ToFixed8(end.a[1]), ToFixed8(end.a[2]), ToFixed8(end.a[3])}};
}


// Ends with components as 24.8 whole numbers (low byte 0).
void GouraudRow(int32_t y, const GouraudEnd& endA, const GouraudEnd& endB, RenderBand band) {
    ScanSpan<int32_t, 4> span;
    if (!SetUpSpan<GouraudRule, 4>(y, endA, endB, band, span)) {
        return;
    }
    uint32_t* pixels = FrameRow(y);
    int32_t* depths = DepthRow(y);
    Fixed8 z = span.a[0];
    // The three components as one packed group (lane 3 stays 0).
    __m128i colour = _mm_setr_epi32(span.a[1], span.a[2], span.a[3], 0);
    const __m128i colourStep = _mm_setr_epi32(span.step[1], span.step[2], span.step[3], 0);
    for (int32_t x = span.x; x < span.end; ++x) {
        if (DepthTestStore(depths + x, z)) {
            pixels[x] = GouraudPixel(colour);
        }
        z = WrapAdd(z, span.step[0]);
        colour = _mm_add_epi32(colour, colourStep);
    }
}

}  // namespace

void GouraudSpan(int32_t y, const GouraudEnd& endA, const GouraudEnd& endB, RenderBand band) {
    GouraudRow(y, ToSpanForm(endA), ToSpanForm(endB), band);
}

void FillTriangleGouraud(const GouraudCorner& a, const GouraudCorner& b, const GouraudCorner& c, RenderBand band) {
    const auto corner = [](const GouraudCorner& p) { return GouraudCornerRecord{p.x, p.y, {p.z, p.c1, p.c2, p.c3}}; };
    // The edge accumulators keep their fractions; the row gets the
    // components rounded down to whole numbers (v >> 8, still in 24.8).
    const auto whole = [](const GouraudEnd& end) {
        GouraudEnd cut = end;
        for (int k = 1; k < 4; ++k) {
            cut.a[k] = static_cast<int32_t>(static_cast<uint32_t>(end.a[k]) & ~0xFFu);
        }
        return cut;
    };
    ScanTriangle<GouraudRule, 4>(corner(a), corner(b), corner(c), band,
                                 [&](int32_t y, const GouraudEnd& endA, const GouraudEnd& endB) {
                                     GouraudRow(y, whole(endA), whole(endB), band);
                                 });
}

}  // namespace quorvane
