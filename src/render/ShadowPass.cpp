#include "render/ShadowPass.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "maps/Lighting.h"
#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "render/FillTextured.h"
#include "render/RenderFrame.h"
#include "render/ScanConvert.h"

namespace quorvane {

namespace {

// (x_to - x_from) x 65536 / (y_to - y_from), truncated toward zero, 0 for an
// edge of no rows. Corners that lie more than 32767 apart would overflow a
// 32-bit product: the quotient is formed in 64 bits and wrapped instead.
Fixed16 ShadowEdgeStep(ShadowPoint from, ShadowPoint to) {
    const int64_t dy = int64_t{to.y} - from.y;
    if (dy == 0) {
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint64_t>((int64_t{to.x} - from.x) * 65536 / dy));
}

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
uint32_t SubtractBytes(uint32_t pixel, uint32_t colour);

// ShadowSpan on a row y inside the render area.
[[gnu::always_inline]] inline void DarkenRow(int32_t y, int32_t xa, int32_t xb, uint32_t colour) {
    if (xa == xb) {
        return;
    }
    if (xa > xb) {
        std::swap(xa, xb);
    }
    const int32_t width = Layout.RenderWidth;
    if (xa >= width || xb <= 0) {
        return;
    }
    xa = xa < 0 ? 0 : xa;
    xb = xb > width ? width : xb;
    const size_t row = static_cast<size_t>(y) * Layout.RenderWidth;
    uint32_t* pixels = Layout.FrameBuffer + row;
    uint8_t* mask = Layout.ShadowMask + row;
    // Four pixels a group: those whose mask byte is 0 lose the colour (the
    // saturating byte subtraction is the floor at 0) and get mask 1. The
    // last group may reach past the span up to the end of the row; there it
    // changes nothing (the lanes past the span are left out), and the row
    // belongs to one thread.
    const __m128i darken = _mm_set1_epi32(static_cast<int32_t>(colour));
    for (int32_t x = xa; x < xb; x += 4) {
        const int32_t left = xb - x;
        if (left < 4 && x + 4 > width) {
            for (; x < xb; ++x) {
                if (mask[x] == 0) {
                    pixels[x] = SubtractBytes(pixels[x], colour);
                    mask[x] = 1;
                }
            }
            return;
        }
        uint32_t marks;
        std::memcpy(&marks, mask + x, sizeof(marks));
        const __m128i marked = _mm_cvtsi32_si128(static_cast<int32_t>(marks));
        // The bytes of the span that are 0 (the lanes past the span left out).
        const __m128i inSpan = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(left < 4 ? left : 4)),
                                              _mm_setr_epi8(0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4));
        const __m128i unmarked = _mm_and_si128(_mm_cmpeq_epi8(marked, _mm_setzero_si128()), inSpan);
        if ((_mm_movemask_epi8(unmarked) & 0xF) == 0) {
            continue;  // all darkened already
        }
        __m128i* at = reinterpret_cast<__m128i*>(pixels + x);
        const __m128i old = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_blendv_epi8(old, _mm_subs_epu8(old, darken), _mm_cvtepi8_epi32(unmarked)));
        // 0 - (-1) = 1 where the byte was 0; the others stay.
        marks = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_sub_epi8(marked, unmarked)));
        std::memcpy(mask + x, &marks, sizeof(marks));
    }
}

// The shadow corner of every vertex of this frame (see PrepareShadowPoints).
ShadowPoint ShadowPoints[65536];

// Counts the writes of ShadowMask that no ShadowMarks record: a record made
// before one of them no longer tells where the marks are.
std::atomic<uint32_t> ShadowMaskWrites{0};
void NoteShadowMaskWrite() { ShadowMaskWrites.fetch_add(1, std::memory_order_relaxed); }

// Each byte of pixel less the matching byte of colour, never below 0.
uint32_t SubtractBytes(uint32_t pixel, uint32_t colour) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t p = (pixel >> shift) & 0xFFu;
        const uint32_t c = (colour >> shift) & 0xFFu;
        result |= (p > c ? p - c : 0u) << shift;
    }
    return result;
}

// The nearest integer (ties to even) of a shadow coordinate plus the half
// size, saturated to 16 bits; a non-finite or out-of-range value converts
// to INT32_MIN, as the processor does, and so saturates low.
int16_t ShadowCoordinate(int32_t nearest, int32_t half) {
    const int64_t n = int64_t{nearest} + half;
    if (n < INT16_MIN) {
        return INT16_MIN;
    }
    if (n > INT16_MAX) {
        return INT16_MAX;
    }
    return static_cast<int16_t>(n);
}

}  // namespace

Mat4 BuildShadowMatrix(const Vec3& l) {
    const float* d = LightState.LightDirection;
    const float lw[4] = {l.x, l.y, l.z, 1.0f};
    const float dot = (d[0] * l.x + d[1] * l.y) + (d[2] * l.z + d[3] * 1.0f);
    Mat4 m;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m.m[i * 4 + j] = d[i] * lw[j];
        }
        m.m[i * 4 + i] += dot;
    }
    return m;
}

void ShadowSpanScalar(int32_t xa, int32_t xb, int32_t y, uint32_t colour) {
    if (y <= 0 || y >= Layout.RenderHeight || xa == xb) {
        return;
    }
    if (xa > xb) {
        std::swap(xa, xb);
    }
    const int32_t width = Layout.RenderWidth;
    if (xa >= width || xb <= 0) {
        return;
    }
    xa = xa < 0 ? 0 : xa;
    xb = xb > width ? width : xb;
    const size_t row = static_cast<size_t>(y) * Layout.RenderWidth;
    uint32_t* pixels = Layout.FrameBuffer + row;
    uint8_t* mask = Layout.ShadowMask + row;
    for (int32_t x = xa; x < xb; ++x) {
        if (mask[x] == 0) {
            pixels[x] = SubtractBytes(pixels[x], colour);
            mask[x] = 1;
        }
    }
}

void ShadowSpan(int32_t xa, int32_t xb, int32_t y, uint32_t colour) {
    NoteShadowMaskWrite();
    if (y <= 0 || y >= Layout.RenderHeight) {
        return;
    }
    DarkenRow(y, xa, xb, colour);
}

namespace {

// The walk of a shadow triangle over the rows of rows, row(y, xa, xb) for
// each, xa on the long edge. Only rows 1..H-1 are drawn.
template <typename Row>
void WalkShadowTriangle(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, RenderBand rows, Row&& row) {
    if ((p0.x < 0 && p1.x < 0 && p2.x < 0) || (p0.y < 0 && p1.y < 0 && p2.y < 0)) {
        return;
    }
    using Edge = ShadowEdge<ShadowEdgeStep>;
    const RenderBand drawn{rows.bandTop > 1 ? rows.bandTop : 1, rows.bandBottom};
    WalkTriangle<Edge>(p0, p1, p2, drawn, [&](int32_t y, const Edge& longEdge, const Edge& shortEdge) {
        row(y, longEdge.Column(), shortEdge.Column());
    });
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
// ShadowMask byte is 1 lose colour byte by byte (floor 0): the second half
// of DrawShadows.
void DarkenMarked(int32_t top, int32_t bottom, int32_t left, int32_t right, uint32_t colour) {
    for (int32_t y = top; y < bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * Layout.RenderWidth;
        DarkenMarkedColumns<false>(Layout.FrameBuffer + row, Layout.FrameBuffer + row, Layout.ShadowMask + row, left, right, colour);
    }
}

}  // namespace

void FillShadowTriangleRows(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, uint32_t colour, RenderBand rows) {
    NoteShadowMaskWrite();
    WalkShadowTriangle(p0, p1, p2, rows,
                       [colour](int32_t y, int32_t xa, int32_t xb) { DarkenRow(y, xa, xb, colour); });
}

void FillShadowTriangle(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, uint32_t colour) {
    FillShadowTriangleRows(p0, p1, p2, colour, RenderBand{0, Layout.RenderHeight});
}

namespace {

// ShadowBackdrop with the elements of table.
void PaintBackdrop(RenderBand rows, const uint32_t* table) {
    // The table over the whole area at one depth, turned on its side
    // (table rows run along the top, columns down the left edge).
    const int16_t right = static_cast<int16_t>(Layout.RenderWidth);
    const int16_t bottom = static_cast<int16_t>(Layout.RenderHeight);
    const TexturedCorner topLeft = {1, 1, BackdropDepth, 1, 1};
    const TexturedCorner topRight = {right, 1, BackdropDepth, 1, 511};
    const TexturedCorner bottomLeft = {1, bottom, BackdropDepth, 511, 1};
    const TexturedCorner bottomRight = {right, bottom, BackdropDepth, 511, 511};
    FillTriangleTextured(topLeft, topRight, bottomLeft, table, rows);
    FillTriangleTextured(topRight, bottomRight, bottomLeft, table, rows);
}

// Every element its own index: the backdrop painted with it leaves in each
// pixel it covers the index of the texel that pixel takes.
const uint32_t* IndexTable() {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> indices(MapElements);
        for (uint32_t i = 0; i < MapElements; ++i) {
            indices[i] = i;
        }
        return indices;
    }();
    return table.data();
}

}  // namespace

// The backdrop of one set of rows as ClearRowsAndPaintBackdrop keeps it.
struct BackdropRecord {
    int32_t Width = -1;
    int32_t Height = -1;
    RenderBand Rows = {0, 0};
    uint32_t FarDepth = 0;
    // True when in every row the covered pixels form one run, all at
    // CoveredDepth; otherwise every call paints afresh.
    bool Copyable = false;
    uint32_t CoveredDepth = 0;
    std::vector<int32_t> RunStart;  // per row: the run's columns, start <= x < end
    std::vector<int32_t> RunEnd;
    std::vector<uint32_t> Colours;  // RenderWidth per row, valid inside the run
    uint64_t TextureVersion = 0;    // the version of TextureImage the colours were taken from
};

namespace {

// Two records per thread: a thread that draws both bands (no band workers)
// keeps both.
thread_local BackdropRecord Backdrops[2];
thread_local int LastBackdrop = 0;

// The rows clipped to the render area.
RenderBand AreaRows(RenderBand rows) {
    const int32_t top = rows.bandTop < 0 ? 0 : rows.bandTop;
    const int32_t bottom = rows.bandBottom > Layout.RenderHeight ? int32_t{Layout.RenderHeight} : rows.bandBottom;
    return RenderBand{top, bottom > top ? bottom : top};
}

void ClearBackdropRows(RenderBand rows, bool clearFrame, uint32_t farDepth) {
    const size_t first = static_cast<size_t>(rows.bandTop) * Layout.RenderWidth;
    const uint32_t count = static_cast<uint32_t>(rows.bandBottom - rows.bandTop) * Layout.RenderWidth;
    if (clearFrame) {
        FillWords(Layout.FrameBuffer + first, count, 0);
    }
    FillWords(Layout.DepthBuffer + first, count, farDepth);
}

bool TexelsUnchanged(const BackdropRecord& record) { return record.TextureVersion == MapVersions.Texture; }

// Clears the rows, paints the backdrop and keeps in record what it covered
// and the colours it left.
void TakeBackdrop(BackdropRecord& record, RenderBand rows, bool clearFrame, uint32_t farDepth) {
    const int32_t width = Layout.RenderWidth;
    const RenderBand area = AreaRows(rows);
    record.Width = width;
    record.Height = Layout.RenderHeight;
    record.Rows = rows;
    record.FarDepth = farDepth;
    record.Copyable = true;
    const size_t rowCount = static_cast<size_t>(area.bandBottom - area.bandTop);
    record.RunStart.assign(rowCount, 0);
    record.RunEnd.assign(rowCount, 0);
    record.Colours.resize(rowCount * width);
    ClearBackdropRows(area, clearFrame, farDepth);
    PaintBackdrop(area, IndexTable());
    // A pixel the backdrop covered no longer holds the far depth.
    bool depthKnown = false;
    for (size_t r = 0; r < rowCount; ++r) {
        const int32_t y = area.bandTop + static_cast<int32_t>(r);
        const uint32_t* depths = Layout.DepthBuffer + static_cast<size_t>(y) * width;
        uint32_t* pixels = Layout.FrameBuffer + static_cast<size_t>(y) * width;
        uint32_t* colours = record.Colours.data() + r * width;
        int32_t start = 0;
        while (start < width && depths[start] == farDepth) {
            ++start;
        }
        int32_t end = width;
        while (end > start && depths[end - 1] == farDepth) {
            --end;
        }
        record.RunStart[r] = start;
        record.RunEnd[r] = end;
        for (int32_t x = start; x < end; ++x) {
            if (!depthKnown) {
                record.CoveredDepth = depths[x];
                depthKnown = true;
            }
            if (depths[x] != record.CoveredDepth) {
                record.Copyable = false;
            }
            // Every covered pixel holds an element of the index table.
            const uint32_t texel = pixels[x] & (MapElements - 1);
            colours[x] = Maps.TextureImage[texel];
            pixels[x] = colours[x];
        }
    }
    if (!record.Copyable) {
        ClearBackdropRows(area, clearFrame, farDepth);
        PaintBackdrop(area, Maps.TextureImage);
        return;
    }
    record.TextureVersion = MapVersions.Texture;
}

}  // namespace

void ShadowBackdrop(RenderBand rows) { PaintBackdrop(rows, Maps.TextureImage); }

const BackdropRecord* ClearRowsAndStartBackdrop(RenderBand rows, bool clearFrame, uint32_t farDepth) {
    const auto matches = [&](const BackdropRecord& record) {
        return record.Width == Layout.RenderWidth && record.Height == Layout.RenderHeight && record.Rows.bandTop == rows.bandTop &&
               record.Rows.bandBottom == rows.bandBottom && record.FarDepth == farDepth;
    };
    const int slot = matches(Backdrops[0]) ? 0 : matches(Backdrops[1]) ? 1 : 1 - LastBackdrop;
    LastBackdrop = slot;
    BackdropRecord& record = Backdrops[slot];
    if (!matches(record) || (record.Copyable && !TexelsUnchanged(record))) {
        TakeBackdrop(record, rows, clearFrame, farDepth);
        return nullptr;
    }
    const RenderBand area = AreaRows(rows);
    if (!record.Copyable) {
        ClearBackdropRows(area, clearFrame, farDepth);
        PaintBackdrop(area, Maps.TextureImage);
        return nullptr;
    }
    const int32_t width = Layout.RenderWidth;
    for (int32_t y = area.bandTop; y < area.bandBottom; ++y) {
        const size_t r = static_cast<size_t>(y - area.bandTop);
        const uint32_t start = static_cast<uint32_t>(record.RunStart[r]);
        const uint32_t end = static_cast<uint32_t>(record.RunEnd[r]);
        uint32_t* pixels = Layout.FrameBuffer + static_cast<size_t>(y) * width;
        uint32_t* depths = Layout.DepthBuffer + static_cast<size_t>(y) * width;
        if (clearFrame) {
            FillWords(pixels, start, 0);
            FillWords(pixels + end, static_cast<uint32_t>(width) - end, 0);
        }
        FillWords(depths, start, farDepth);
        FillWords(depths + start, end - start, record.CoveredDepth);
        FillWords(depths + end, static_cast<uint32_t>(width) - end, farDepth);
    }
    return &record;
}

namespace {

// The kept colours of record into its rows of FrameBuffer, less colour byte
// by byte (floor 0) where ShadowMask is 1 within rows top..bottom - 1 and
// columns left..right - 1 (the rectangle DrawShadows marked); the marked
// pixels of those rows that the backdrop leaves out lose colour in place.
// With no rectangle (left >= right) a plain copy.
void CopyBackdrop(const BackdropRecord& record, int32_t top, int32_t bottom, int32_t left, int32_t right,
                  uint32_t colour) {
    const RenderBand area = AreaRows(record.Rows);
    const int32_t width = Layout.RenderWidth;
    // An empty run may come from a record of no columns, whose colours have
    // no storage at all.
    const auto copy = [](uint32_t* to, const uint32_t* from, int32_t count) {
        if (count > 0) {
            std::memcpy(to, from, static_cast<size_t>(count) * sizeof(uint32_t));
        }
    };
    for (int32_t y = area.bandTop; y < area.bandBottom; ++y) {
        const size_t r = static_cast<size_t>(y - area.bandTop);
        const int32_t start = record.RunStart[r];
        const int32_t end = record.RunEnd[r];
        uint32_t* pixels = Layout.FrameBuffer + static_cast<size_t>(y) * width;
        const uint32_t* colours = record.Colours.data() + r * width;
        if (y < top || y >= bottom || left >= right) {
            copy(pixels + start, colours + start, end - start);
            continue;
        }
        const uint8_t* mask = Layout.ShadowMask + static_cast<size_t>(y) * width;
        // The marked columns within the run, a..b - 1.
        const int32_t a = std::clamp(left, start, end);
        const int32_t b = std::clamp(right, start, end);
        copy(pixels + start, colours + start, a - start);
        DarkenMarkedColumns<true>(pixels, colours, mask, a, b, colour);
        copy(pixels + b, colours + b, end - b);
        DarkenMarkedColumns<false>(pixels, pixels, mask, left, std::min(right, start), colour);
        DarkenMarkedColumns<false>(pixels, pixels, mask, std::max(left, end), right, colour);
    }
}

}  // namespace

void ClearRowsAndPaintBackdrop(RenderBand rows, bool clearFrame, uint32_t farDepth) {
    const BackdropRecord* left = ClearRowsAndStartBackdrop(rows, clearFrame, farDepth);
    if (left != nullptr) {
        CopyBackdrop(*left, 0, 0, 0, 0, 0);
    }
}

void ClearShadowMask(RenderBand rows) {
    const size_t first = static_cast<size_t>(rows.bandTop) * Layout.RenderWidth;
    std::memset(Layout.ShadowMask + first, 0, static_cast<size_t>(rows.bandBottom - rows.bandTop) * Layout.RenderWidth);
}

void ClearShadowMarks(RenderBand rows, const ShadowMarks& marks) {
    if (marks.Mask != Layout.ShadowMask || marks.Width != Layout.RenderWidth || marks.Height != Layout.RenderHeight ||
        marks.Rows.bandTop != rows.bandTop || marks.Rows.bandBottom != rows.bandBottom ||
        marks.Writes != ShadowMaskWrites.load(std::memory_order_relaxed)) {
        ClearShadowMask(rows);
        return;
    }
    for (int32_t y = marks.Top; y < marks.Bottom; ++y) {
        std::memset(Layout.ShadowMask + static_cast<size_t>(y) * Layout.RenderWidth + marks.Left, 0,
                    static_cast<size_t>(marks.Right - marks.Left));
    }
}

ShadowPoint ShadowPointOf(const Vec3& v) {
    const Vec3 light = {LightState.SpotLight[0], LightState.SpotLight[1], LightState.SpotLight[2]};
    Vec3 ray = VecSub(v, light);
    VecNormalize(ray);
    const Mat4 m = BuildShadowMatrix(ray);
    Vec3 p;
    TransformPoints4(&v, &p, 1, m);
    return {ShadowCoordinate(NearestInt32(p.x), Layout.ScreenCentre[0]), ShadowCoordinate(NearestInt32(p.y), Layout.ScreenCentre[1])};
}

namespace {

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

}  // namespace

void ShadowPointsOf(const Vec3* screen, uint32_t count, ShadowPoint* out) {
    // The centre the view is moved to (the render area's, unless panned).
    const int32_t halfWidth = Layout.ScreenCentre[0];
    const int32_t halfHeight = Layout.ScreenCentre[1];
    const float* d = LightState.LightDirection;
    const __m128 d0 = _mm_set1_ps(d[0]);
    const __m128 d1 = _mm_set1_ps(d[1]);
    const __m128 d2 = _mm_set1_ps(d[2]);
    const __m128 d3 = _mm_set1_ps(d[3]);
    const __m128 d3w = _mm_set1_ps(d[3] * 1.0f);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // The arithmetic of ShadowPointOf, operation for operation: the ray,
        // the matrix entries that x and y need, and the transform.
        const Vec3x4 v = LoadVec3x4(screen + i);
        Vec3x4 ray = {_mm_sub_ps(v.x, _mm_set1_ps(LightState.SpotLight[0])), _mm_sub_ps(v.y, _mm_set1_ps(LightState.SpotLight[1])),
                      _mm_sub_ps(v.z, _mm_set1_ps(LightState.SpotLight[2]))};
        Normalize4(ray);
        const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d0, ray.x), _mm_mul_ps(d1, ray.y)),
                                      _mm_add_ps(_mm_mul_ps(d2, ray.z), d3w));
        const __m128 m0 = _mm_add_ps(_mm_mul_ps(d0, ray.x), dot);
        const __m128 m5 = _mm_add_ps(_mm_mul_ps(d1, ray.y), dot);
        const __m128 px = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, m0), _mm_mul_ps(v.y, _mm_mul_ps(d1, ray.x))),
                       _mm_mul_ps(v.z, _mm_mul_ps(d2, ray.x))),
            _mm_mul_ps(d3, ray.x));
        const __m128 py = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, _mm_mul_ps(d0, ray.y)), _mm_mul_ps(v.y, m5)),
                       _mm_mul_ps(v.z, _mm_mul_ps(d2, ray.y))),
            _mm_mul_ps(d3, ray.y));
        // The processor's conversion is NearestInt32's.
        alignas(16) int32_t nx[4], ny[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(nx), _mm_cvtps_epi32(px));
        _mm_store_si128(reinterpret_cast<__m128i*>(ny), _mm_cvtps_epi32(py));
        for (int k = 0; k < 4; ++k) {
            out[i + k] = {ShadowCoordinate(nx[k], halfWidth), ShadowCoordinate(ny[k], halfHeight)};
        }
    }
    for (; i < count; ++i) {
        out[i] = ShadowPointOf(screen[i]);
    }
}

void PrepareShadowPoints(uint32_t first, uint32_t end) {
    // Each corner's point depends on its vertex alone: once per vertex.
    if (first < end) {
        ShadowPointsOf(SceneMesh.ScreenVertices + first, end - first, ShadowPoints + first);
    }
}

namespace {

// ShadowEdgeStep through a double division. The numerator is below 2^32 in
// size and the divisor below 2^16, so the rounded quotient lies within 2^-22
// of the exact one, while a quotient that is not whole lies at least 2^-16
// from every whole number: the truncation of the two is the same.
//
// An edge of fewer than ReciprocalRows rows multiplies by the rounded 1 / dy
// instead (0 for no rows): the product lies within |quotient| x 2^-52 < 2^-20
// of the exact quotient, and a quotient that is not whole now lies at least
// 1 / dy > 2^-10 from every whole number. Moving the product 2^-18 away
// from zero lifts a whole quotient clear of the rounding below it without
// carrying any other past a whole number, so the truncation is again the
// same (checked for every such dy and every column difference).
constexpr int32_t ReciprocalRows = 1024;
const std::array<double, ReciprocalRows> RowReciprocals = [] {
    std::array<double, ReciprocalRows> reciprocals{};
    for (int32_t d = 1; d < ReciprocalRows; ++d) {
        reciprocals[d] = 1.0 / d;
    }
    return reciprocals;
}();

inline Fixed16 ShadowEdgeStepFast(ShadowPoint from, ShadowPoint to) {
    const int32_t dy = int32_t{to.y} - from.y;
    const double numerator = static_cast<double>((int64_t{to.x} - from.x) * 65536);
    double quotient;
    if (static_cast<uint32_t>(dy) < static_cast<uint32_t>(ReciprocalRows)) {
        quotient = numerator * RowReciprocals[dy] + std::copysign(0x1p-18, numerator);
    } else {
        quotient = numerator / dy;
    }
    return static_cast<int32_t>(static_cast<uint64_t>(static_cast<int64_t>(quotient)));
}

// Sixteen 1s then sixteen 0s: from 16 - n on, n bytes of 1 and the rest 0.
alignas(16) constexpr uint8_t OnesThenZeros[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Mask bytes xa..xb - 1 of a row of width bytes set to 1, for
// 0 <= xa < xb <= width: a few stores that may overlap, never a byte
// outside the columns changed. A span of fewer than 16 columns that has 16
// bytes of its row from xa on takes them in one load, or and store.
[[gnu::always_inline]] inline void MarkColumns(uint8_t* row, int32_t xa, int32_t xb, int32_t width) {
    uint8_t* at = row + xa;
    const int32_t n = xb - xa;
    if (n < 16 && xa + 16 <= width) {
        __m128i* group = reinterpret_cast<__m128i*>(at);
        const __m128i ones = _mm_loadu_si128(reinterpret_cast<const __m128i*>(OnesThenZeros + 16 - n));
        _mm_storeu_si128(group, _mm_or_si128(_mm_loadu_si128(group), ones));
        return;
    }
    if (n >= 16) {
        const __m128i ones = _mm_set1_epi8(1);
        for (int32_t k = 0; k + 16 < n; k += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k), ones);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + n - 16), ones);
    } else if (n >= 8) {
        const uint64_t ones = 0x0101010101010101u;
        std::memcpy(at, &ones, sizeof(ones));
        std::memcpy(at + n - 8, &ones, sizeof(ones));
    } else if (n >= 4) {
        const uint32_t ones = 0x01010101u;
        std::memcpy(at, &ones, sizeof(ones));
        std::memcpy(at + n - 4, &ones, sizeof(ones));
    } else {
        at[0] = 1;
        at[n / 2] = 1;
        at[n - 1] = 1;
    }
}

// The rectangle a set of marks reached: rows top..bottom - 1, columns
// left..right - 1 (none while left >= right).
struct MarkedBox {
    int32_t top, bottom, left, right;
};

// The walk of WalkShadowTriangle marking ShadowMask (MarkColumns) in rows
// first..last - 1, the triangle's rows within 1..RenderHeight - 1 (first <
// last), for a triangle with a corner at a column >= 0. box.left and
// box.right grow to take in every byte marked. A frame of mode 0 walks every face here: the
// quotients come from ShadowEdgeStepFast and the row stage is only the
// clip and the marking.
[[gnu::always_inline]] inline void MarkShadowTriangle(ShadowPoint p0, ShadowPoint p1, ShadowPoint p2, int32_t first,
                                                      int32_t last, MarkedBox& box) {
    using Edge = ShadowEdge<ShadowEdgeStepFast>;
    const int32_t width = Layout.RenderWidth;
    SortCorners(p0, p1, p2);  // by y, equal rows in their order
    WalkRows<Edge>(p0, p1, p2, first, last,
                       [&](int32_t y, const Edge& longEdge, const Edge& shortEdge) __attribute__((always_inline)) {
                           int32_t xa = longEdge.Column();
                           int32_t xb = shortEdge.Column();
                           if (xa > xb) {
                               std::swap(xa, xb);
                           }
                           if (xa == xb || xa >= width || xb <= 0) {
                               return;
                           }
                           xa = xa < 0 ? 0 : xa;
                           xb = xb > width ? width : xb;
                           box.left = xa < box.left ? xa : box.left;
                           box.right = xb > box.right ? xb : box.right;
                           MarkColumns(Layout.ShadowMask + static_cast<size_t>(y) * width, xa, xb, width);
                       });
}

}  // namespace

void DrawShadows(RenderBand rows) {
    NoteShadowMaskWrite();
    ShadowMarks marks;
    DrawShadows(rows, marks);
}

void DrawShadows(RenderBand rows, ShadowMarks& marks, const BackdropRecord* backdrop) {
    DrawShadows(rows, marks, backdrop, FaceLists{});
}

bool ShadowFaceRows(uint32_t face, int32_t& first, int32_t& last) {
    const uint16_t* corners = SceneMesh.Faces[face].Corner;
    const uint32_t vertexCount = SceneMesh.VertexCount;
    if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount) {
        return false;
    }
    const ShadowPoint p0 = ShadowPoints[corners[0]];
    const ShadowPoint p1 = ShadowPoints[corners[1]];
    const ShadowPoint p2 = ShadowPoints[corners[2]];
    first = std::max<int32_t>(1, std::min({p0.y, p1.y, p2.y}));
    last = std::min<int32_t>(Layout.RenderHeight, std::max({p0.y, p1.y, p2.y})) - 1;
    return first <= last && !(p0.x < 0 && p1.x < 0 && p2.x < 0) && Layout.RenderWidth > 0;
}

void DrawShadows(RenderBand rows, ShadowMarks& marks, const BackdropRecord* backdrop, const FaceLists& faces) {
    // With the mask clear, a pixel ends darkened once exactly when some
    // shadow triangle covers it, whatever their order: first every triangle
    // marks its pixels, then the marked pixels are darkened in one pass.
    const Face* stored = SceneMesh.Faces;
    const uint32_t vertexCount = SceneMesh.VertexCount;
    const int32_t top = rows.bandTop > 1 ? rows.bandTop : 1;
    const int32_t bottom = rows.bandBottom < Layout.RenderHeight ? rows.bandBottom : int32_t{Layout.RenderHeight};
    MarkedBox box = {bottom, top, Layout.RenderWidth, 0};
    const auto markFace = [&](uint32_t f) {
        const uint16_t* corners = stored[f].Corner;
        // A face that names a vertex the object does not have casts nothing.
        if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount) {
            return;
        }
        const ShadowPoint p0 = ShadowPoints[corners[0]];
        const ShadowPoint p1 = ShadowPoints[corners[1]];
        const ShadowPoint p2 = ShadowPoints[corners[2]];
        // No row of the band between the highest and lowest corner: before
        // the sort, which orders only these rows.
        const int32_t first = std::max<int32_t>(top, std::min({p0.y, p1.y, p2.y}));
        const int32_t last = std::min<int32_t>(bottom, std::max({p0.y, p1.y, p2.y}));
        if (first >= last || (p0.x < 0 && p1.x < 0 && p2.x < 0)) {
            return;
        }
        box.top = first < box.top ? first : box.top;
        box.bottom = last > box.bottom ? last : box.bottom;
        MarkShadowTriangle(p0, p1, p2, first, last, box);
    };
    // A render area of no columns has nothing to mark.
    if (Layout.RenderWidth > 0 && faces.Bins == nullptr) {
        for (uint32_t f = 0; f < SceneMesh.FaceCount; ++f) {
            markFace(f);
        }
    } else if (Layout.RenderWidth > 0) {
        for (int bin = 0; bin < faces.Count; ++bin) {
            for (const uint32_t f : faces.Bins[bin].Faces) {
                markFace(f);
            }
        }
    }
    if (box.left >= box.right) {
        box = MarkedBox{top, top, 0, 0};
    }
    if (backdrop != nullptr) {
        CopyBackdrop(*backdrop, box.top, box.bottom, box.left, box.right, ShadowColour);
    } else {
        DarkenMarked(box.top, box.bottom, box.left, box.right, ShadowColour);
    }
    marks = ShadowMarks{Layout.ShadowMask, Layout.RenderWidth, Layout.RenderHeight, rows, ShadowMaskWrites.load(std::memory_order_relaxed),
                        box.top, box.bottom, box.left, box.right};
}

void ShadowPass() {
    const RenderBand wholeArea = {0, Layout.RenderHeight};
    ShadowBackdrop(wholeArea);
    ClearShadowMask(wholeArea);
    PrepareShadowPoints(0, SceneMesh.VertexCount);
    DrawShadows(wholeArea);
}

void SpotLightColour(const Vec3& centredPosition, const Vec3& viewNormal, uint8_t out[3]) {
    Vec3 l = VecSub({LightState.SpotLight[0], LightState.SpotLight[1], LightState.SpotLight[2]}, centredPosition);
    VecNormalize(l);
    float d = (viewNormal.x * l.x + viewNormal.y * l.y) + (viewNormal.z * l.z);
    if (!(d > 0.0f)) {
        d = 0.0f;  // facing away, or a non-number from a degenerate face
    }
    float s = d;
    for (int k = 0; k < 5; ++k) {
        s *= s;  // d^32
    }
    const LightSource& spot = LightState.Lights[0];
    uint8_t stored[3];
    for (int c = 0; c < 3; ++c) {
        const float value = (static_cast<float>(spot.HighColour.Channel[c]) * s +
                             static_cast<float>(spot.MidColour.Channel[c])) +
                            static_cast<float>(spot.LowColour.Channel[c]) * d;
        // At most 255; a non-number (0 x an infinite power) also gives 255.
        const float clamped = value < 255.0f ? value : 255.0f;
        stored[c] = static_cast<uint8_t>(std::lrint(clamped));
    }
    // Stored channel 0 is shown as green, 1 as red and 2 as blue.
    out[0] = stored[2];
    out[1] = stored[0];
    out[2] = stored[1];
}

void SpotLightColours4(const Vec3* centredPositions, const Vec3* viewNormals, uint32_t packed[4]) {
    // The arithmetic of SpotLightColour, operation for operation.
    const Vec3x4 p = LoadVec3x4(centredPositions);
    const Vec3x4 n = LoadVec3x4(viewNormals);
    Vec3x4 l = {_mm_sub_ps(_mm_set1_ps(LightState.SpotLight[0]), p.x), _mm_sub_ps(_mm_set1_ps(LightState.SpotLight[1]), p.y),
                _mm_sub_ps(_mm_set1_ps(LightState.SpotLight[2]), p.z)};
    Normalize4(l);
    __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(n.x, l.x), _mm_mul_ps(n.y, l.y)), _mm_mul_ps(n.z, l.z));
    // 0 unless above 0 (a non-number compares false).
    d = _mm_and_ps(d, _mm_cmpgt_ps(d, _mm_setzero_ps()));
    __m128 s = d;
    for (int k = 0; k < 5; ++k) {
        s = _mm_mul_ps(s, s);
    }
    const LightSource& spot = LightState.Lights[0];
    __m128i stored[3];
    for (int c = 0; c < 3; ++c) {
        const __m128 value =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(static_cast<float>(spot.HighColour.Channel[c])), s),
                                  _mm_set1_ps(static_cast<float>(spot.MidColour.Channel[c]))),
                       _mm_mul_ps(_mm_set1_ps(static_cast<float>(spot.LowColour.Channel[c])), d));
        // minps takes its second operand unless the first is below it: a
        // non-number gives 255 as in SpotLightColour; cvtps rounds as lrint.
        stored[c] = _mm_cvtps_epi32(_mm_min_ps(value, _mm_set1_ps(255.0f)));
    }
    const __m128i colours =
        _mm_or_si128(_mm_or_si128(stored[2], _mm_slli_epi32(stored[0], 8)), _mm_slli_epi32(stored[1], 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(packed), colours);
}

}  // namespace quorvane
