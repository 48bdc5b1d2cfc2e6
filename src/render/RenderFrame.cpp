#include "render/RenderFrame.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/BandWorkers.h"
#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "render/DrawBand.h"
#include "render/PixelLoops.h"
#include "render/ShadowPass.h"

namespace quorvane {

const float AngleStep = 0.024543691f;
const uint32_t DepthClearInteger = 0x13880000;
const float DepthClearFloat = 6000.1f;
RenderStateRecord RenderState;

namespace {

// The sine and cosine of an angle in 1/256 turns, in extended precision,
// each rounded to a float.
void AngleSineCosine(int32_t angle, float& sine, float& cosine) {
    const long double radians = static_cast<long double>(angle) * static_cast<long double>(AngleStep);
    sine = static_cast<float>(std::sin(radians));
    cosine = static_cast<float>(std::cos(radians));
}

}  // namespace

void AddScreenCentre(Vec3* points, uint32_t first, uint32_t end) {
    const float cx = static_cast<float>(Layout.ScreenCentre[0]);
    const float cy = static_cast<float>(Layout.ScreenCentre[1]);
    for (uint32_t i = first; i < end; ++i) {
        points[i].x += cx;
        points[i].y += cy;
    }
}

namespace {

// The offset of the vertex, face or edge being dragged, to the screen
// vertices first..end - 1: only x and y move, and a vertex that belongs to
// two held elements moves twice (in the same order whichever range it is in).
void ApplyDragOffsets(const DragRecord& drag, uint32_t first, uint32_t end) {
    const float dx = drag.Dx;
    const float dy = drag.Dy;
    Vec3* screen = SceneMesh.ScreenVertices;
    const auto move = [&](uint32_t vertex) {
        if (vertex >= first && vertex < end) {
            screen[vertex].x += dx;
            screen[vertex].y += dy;
        }
    };
    if (drag.Vertex != 0) {
        move(drag.Vertex - 1u);
    }
    if (drag.Face[0] != 0 || drag.Face[1] != 0) {
        move(drag.Face[0]);
        move(drag.Face[1]);
        move(drag.Face[2]);
    }
    if (drag.Edge[0] != 0 || drag.Edge[1] != 0) {
        // An edge whose first entry is 0 names no first vertex.
        if (drag.Edge[0] != 0) {
            move(drag.Edge[0] - 1u);
        }
        move(drag.Edge[1]);
    }
}

// What the band workers' first job of a frame is given: the frame, and in
// mode 0 where each band's backdrop colours go (the frame's Backdrops).
struct FramePreparation {
    const FrameRecord* Frame;
    const BackdropRecord** Backdrops;
};

// Thread body of the band workers' first job of a frame, each for its share
// of the rows and of the vertices (the shares of PrepareBandCorners): the
// clear, the transform, in mode 0 the backdrop of the worker's band (its kept
// colours wait for the shadows) and the shadow points (which see the points
// uncentred and undragged), the drag offsets, the centre and the corners.
// Every vertex's values depend on that vertex alone.
void PrepareBand(const void* context, int worker) {
    const FramePreparation& preparation = *static_cast<const FramePreparation*>(context);
    const FrameRecord& frame = *preparation.Frame;
    const int workers = BandWorkerCount();
    const bool shadowMode = frame.Mode == 0;
    if (shadowMode) {
        // Each band of mode 0 is its worker's (a worker past the bands of a
        // very low area has none).
        preparation.Backdrops[worker] = nullptr;
        if (worker < frame.BandCount) {
            const RenderBand rows = FrameBand(frame, worker);
            preparation.Backdrops[worker] = ClearRowsAndStartBackdrop(rows, frame.ClearFrame, frame.FarDepth);
            ClearShadowMarks(rows, RenderState.BandShadowMarks[worker]);
        }
    } else {
        const WorkerShare rows = ShareOf(static_cast<unsigned>(Layout.RenderHeight), worker, workers);
        if (!frame.ClearInBands) {
            ClearBandRows(frame, RenderBand{static_cast<int32_t>(rows.first), static_cast<int32_t>(rows.end)});
        }
    }
    const WorkerShare vertices = ShareOf(SceneMesh.VertexCount, worker, workers);
    const uint32_t first = vertices.first;
    const uint32_t end = vertices.end;
    TransformVectors(SceneMesh.VertexNormals + first, SceneMesh.ViewNormals + first, end - first,
                     frame.Rotation);
    TransformVectors(SceneMesh.Vertices + first, SceneMesh.ScreenVertices + first, end - first, frame.Scaled);
    if (shadowMode) {
        PrepareShadowPoints(first, end);
    }
    ApplyDragOffsets(frame.Drag, first, end);
    AddScreenCentre(SceneMesh.ScreenVertices, first, end);
    PrepareBandCorners(frame, worker, workers);
}

// Mode 0, before the faces of a band: its shadows, darkening the backdrop's
// colours as they go in.
void DrawBandShadows(const BandStart& band) {
    DrawShadows(band.Rows, RenderState.BandShadowMarks[band.Band], band.Backdrop, band.ShadowFaces);
}

}  // namespace

void FillWords(uint32_t* destination, uint32_t count, uint32_t value) {
    // A long fill (the clear of a band) as one string store: the processor
    // then writes whole lines without reading them from memory first. Under
    // the address sanitizer, the loop below, whose stores it checks.
#if !defined(__SANITIZE_ADDRESS__)
    if (count >= 16384) {
        asm volatile("rep stosl" : "+D"(destination), "+c"(count) : "a"(value) : "memory");
        return;
    }
#endif
    uint32_t i = 0;
    const __m128i fill = _mm_set1_epi32(static_cast<int32_t>(value));
    for (; i + 16 <= count; i += 16) {
        __m128i* block = reinterpret_cast<__m128i*>(destination + i);
        _mm_storeu_si128(block, fill);
        _mm_storeu_si128(block + 1, fill);
        _mm_storeu_si128(block + 2, fill);
        _mm_storeu_si128(block + 3, fill);
    }
    for (; i < count; ++i) {
        destination[i] = value;
    }
}

namespace {

// One pass with blurGroup(q) blurring pixels from q on (four of them, or one
// by one), in increasing q: row 0 cleared, the n = 4 x floor(W x (H - 4) / 4)
// pixels from W blurred, the W pixels after them cleared, and the two bottom
// rows cleared too, which the blur never reaches and which would otherwise
// keep what was drawn there for ever. A render area narrower than the
// four-pixel neighbourhood is only cleared.
template <typename BlurGroup>
void MotionBlurPass(BlurGroup&& blurGroup) {
    const size_t width = Layout.RenderWidth;
    const size_t height = Layout.RenderHeight;
    const size_t total = width * height;
    uint32_t* pixels = Layout.FrameBuffer;
    if (width < 4) {
        FillWords(pixels, static_cast<uint32_t>(total), 0);
        return;
    }
    const size_t blurred = height > 4 ? (width * (height - 4)) / 4 * 4 : 0;
    FillWords(pixels, static_cast<uint32_t>(width < total ? width : total), 0);
    for (size_t q = width; q < width + blurred; q += 4) {
        blurGroup(pixels, q, width);
    }
    const size_t tail = width + blurred;
    if (tail < total) {
        FillWords(pixels + tail, static_cast<uint32_t>((total - tail) < width ? (total - tail) : width), 0);
    }
    const size_t bottom = height >= 2 ? (height - 2) * width : 0;
    FillWords(pixels + bottom, static_cast<uint32_t>(total - bottom), 0);
}

}  // namespace

void MotionBlurScalar() {
    MotionBlurPass([](uint32_t* pixels, size_t q, size_t width) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
        const auto average = [](uint32_t a, uint32_t b) { return (a + b + 1) >> 1; };
        for (size_t p = q; p < q + 4; ++p) {
            for (size_t b = 0; b < 4; ++b) {
                const uint32_t below = bytes[(p + width) * 4 + b];
                const uint32_t above = bytes[(p - width) * 4 + b];
                const uint32_t left = bytes[(p - 4) * 4 + b];
                const uint32_t right = bytes[(p + 4) * 4 + b];
                const uint32_t value = average(average(below, above), average(left, right));
                bytes[p * 4 + b] = static_cast<uint8_t>(value > 0 ? value - 1 : 0);
            }
        }
    });
}

void MotionBlur() {
    // Four pixels at once, sixteen independent bytes. The pixels above and
    // to the left (4 pixels back) already hold this pass's results, those
    // below and to the right still the old image, as in the pixel-by-pixel
    // pass: a group never reaches back into itself.
    MotionBlurPass([](uint32_t* pixels, size_t q, size_t width) {
        const auto load = [](const uint32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
        const __m128i vertical = _mm_avg_epu8(load(pixels + q + width), load(pixels + q - width));
        const __m128i horizontal = _mm_avg_epu8(load(pixels + q - 4), load(pixels + q + 4));
        const __m128i faded = _mm_subs_epu8(_mm_avg_epu8(vertical, horizontal), _mm_set1_epi8(1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + q), faded);
    });
}

namespace {

// A black render area: the frame of an object whose tables cannot be had.
void ShowEmptyFrame() {
    const size_t pixels = size_t{Layout.RenderWidth} * Layout.RenderHeight;
    if (Layout.FrameBuffer != nullptr) {
        std::fill(Layout.FrameBuffer, Layout.FrameBuffer + pixels, 0u);
    }
}

}  // namespace

void RenderFrame(const RenderSettings& settings) {
    const uint8_t mode = settings.DrawMode;
    // The per-vertex tables of the frame; without the memory for them the
    // frame shows the object as empty rather than fail.
    if (!FitCornerTable(SceneMesh.VertexCount) || (mode == 0 && !FitShadowPointTable(SceneMesh.VertexCount))) {
        ShowEmptyFrame();
        return;
    }

    // 3: turned first about x, then y, then z; normals get the rotation
    // only, points the zoom too.
    float sinX, cosX, sinY, cosY, sinZ, cosZ;
    AngleSineCosine(settings.AngleZ, sinZ, cosZ);
    AngleSineCosine(settings.AngleY, sinY, cosY);
    AngleSineCosine(settings.AngleX, sinX, cosX);
    const Mat3 rotation = BuildRotationMatrix(sinX, cosX, sinY, cosY, sinZ, cosZ);
    RenderState.ViewMatrix = rotation;
    ScaleMatrix(RenderState.ViewMatrix, settings.Zoom);

    // 1, 2: the previous image and the depths, and 4 to 10: the vertices,
    // on the band workers, each for its rows and its share of the vertices.
    // Motion blur reads the rows round each pixel in one chain through the
    // image: it runs on this thread, beside the workers (which then leave
    // the frame alone), except in mode 0, whose backdrop is painted over it.
    const bool blur = settings.MotionBlur;
    // Two workers chosen (--threads 2) draw the two equal halves; two
    // processors get four bands a worker, as every other count does.
    FrameRecord frame = FrameFor(mode, BandWorkerCount(), BandWorkerCountChosen());
    frame.ClearFrame = !blur;
    // The sampled modes write every pixel of their rows when they shade.
    frame.ShadingClears = !blur && frame.Sampled;
    frame.ClearInBands = DrawModeHasBands(mode) && mode != 0;
    frame.Rotation = rotation;
    frame.Scaled = RenderState.ViewMatrix;
    frame.Drag = settings.Drag;
    const BackdropRecord* backdrops[MaxBandWorkers] = {};
    frame.Backdrops = mode == 0 ? backdrops : nullptr;
    const FramePreparation preparation{&frame, backdrops};
    if (blur && mode == 0) {
        MotionBlur();
    }
    StartBandWorkers(PrepareBand, &preparation);
    if (blur && mode != 0) {
        MotionBlur();
    }
    JoinBandWorkers();

    // 11: the faces, in bands on the workers (joined before going on) or in
    // one on this thread.
    DrawPreparedBands(frame, mode == 0 ? DrawBandShadows : nullptr);
}

}  // namespace quorvane
