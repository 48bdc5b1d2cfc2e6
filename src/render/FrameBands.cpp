// The bands of a frame: which modes have them, how many and which rows, the
// frame's record, and the clear of a band's rows.
#include <algorithm>
#include <bit>

#include "base/BandWorkers.h"
#include "mesh/Buffers.h"
#include "render/DrawBand.h"
#include "render/PixelLoops.h"
#include "render/RenderFrame.h"

namespace quorvane {

// Modes up to 12 are split into bands. For 13 and above FrameBandCount gives 1 and both row
// functions return the full height, so these answers must change together.
bool DrawModeHasBands(int mode) { return mode <= 12; }

// Depth is reset for every band, but colour only when the frame asks for a clear and its shading
// does not do it. Only the band's own rows are written.
void ClearBandRows(const FrameRecord& frame, RenderBand rows) {
    const size_t first = static_cast<size_t>(rows.bandTop) * Layout.RenderWidth;
    const uint32_t count = static_cast<uint32_t>(rows.bandBottom - rows.bandTop) * Layout.RenderWidth;
    if (frame.ClearFrame && !frame.ShadingClears) {
        FillWords(Layout.FrameBuffer + first, count, 0);
    }
    FillWords(Layout.DepthBuffer + first, count, frame.FarDepth);
}

// With 4 workers, mode 5 wants 16 bands and mode 0 wants 4, before the caps of MaxFrameBands and
// one band per row. A height of 0 still gives one band.
int FrameBandCount(int mode, int workers, bool halves) {
    const int32_t rows = std::max<int32_t>(Layout.RenderHeight, 1);
    const int wanted = !DrawModeHasBands(mode)               ? 1
                       : mode == 0 || workers == 1 || (workers == 2 && halves) ? workers
                                                                 : 4 * workers;
    return static_cast<int>(std::min<int32_t>(std::min(wanted, MaxFrameBands), rows));
}

RenderBand FrameBand(const FrameRecord& frame, int band) {
    const int32_t height = Layout.RenderHeight;
    if (!DrawModeHasBands(frame.Mode)) {
        return RenderBand{0, height};
    }
    // A negative height becomes 0 first, since the cast to unsigned would make it huge.
    const WorkerShare rows = ShareOf(static_cast<unsigned>(std::max(height, 0)), band, frame.BandCount);
    return RenderBand{static_cast<int32_t>(rows.first), static_cast<int32_t>(rows.end)};
}

RenderBand BandRows(int mode, int band) {
    const int32_t height = Layout.RenderHeight;
    if (!DrawModeHasBands(mode)) {
        return RenderBand{0, height};
    }
    // An odd height gives its extra row to the lower half: 481 splits into 0..240 and 240..481,
    // ends excluded.
    return band == 0 ? RenderBand{0, height / 2} : RenderBand{height / 2, height};
}

FrameRecord FrameFor(int mode, int workers, bool halves) {
    constexpr int FlatShadingFloatMode = 10;
    FrameRecord frame;
    frame.Mode = static_cast<uint8_t>(mode);
    frame.BandCount = static_cast<uint16_t>(FrameBandCount(mode, workers, halves));
    frame.OwnBands = mode == 0;
    const bool wide = Avx2PixelLoops();
    frame.Sampled = (mode == 4 || mode == 7 || mode == 8) && wide;
    frame.ReadsSlopes = mode == 4 || mode == 8;
    frame.ReadsSlopeTexels = mode == 8;
    frame.ReadsEnvByColumn = frame.ReadsSlopes && wide;
    // The clear writes raw 32-bit words, so mode 10 needs the float's bit pattern, not its
    // converted value.
    frame.FarDepth = mode == FlatShadingFloatMode ? std::bit_cast<uint32_t>(DepthClearFloat) : DepthClearInteger;
    return frame;
}

}  // namespace quorvane
