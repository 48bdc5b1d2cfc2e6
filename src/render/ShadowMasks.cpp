// ShadowMask: its clears (whole rows, or the rectangle the last frame
// marked) and the darkening of the marked pixels.
#include <atomic>
#include <cstring>

#include "render/ShadowParts.h"

namespace quorvane {

// Darkens the pixels marked in the shadow mask and clears those marks for the next drawing. A
// counter in ShadowState ties the steps together: a mask write that no record covers raises it,
// and a record with a different count is not used for the small clear.
void NoteShadowMaskWrite() { ShadowState.ShadowMaskWrites.fetch_add(1, std::memory_order_relaxed); }
uint32_t ShadowMaskWriteCount() { return ShadowState.ShadowMaskWrites.load(std::memory_order_relaxed); }

// Leaves the mask as it is, so a second call over the same rectangle subtracts colour again.
void DarkenMarked(int32_t top, int32_t bottom, int32_t left, int32_t right, uint32_t colour) {
    for (int32_t y = top; y < bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * Layout.RenderWidth;
        DarkenMarkedColumns<false>(Layout.FrameBuffer + row, Layout.FrameBuffer + row, Layout.ShadowMask + row, left, right, colour);
    }
}


// The rows are not clipped here: the band must lie inside the render area, with bandTop <=
// bandBottom.
void ClearShadowMask(RenderBand rows) {
    const size_t first = static_cast<size_t>(rows.bandTop) * Layout.RenderWidth;
    std::memset(Layout.ShadowMask + first, 0, static_cast<size_t>(rows.bandBottom - rows.bandTop) * Layout.RenderWidth);
}

void ClearShadowMarks(RenderBand rows, const ShadowMarks& marks) {
    // After any mismatch, marks may lie outside the recorded rectangle, so the whole band is
    // cleared.
    if (marks.Mask != Layout.ShadowMask || marks.Width != Layout.RenderWidth || marks.Height != Layout.RenderHeight ||
        marks.Rows.bandTop != rows.bandTop || marks.Rows.bandBottom != rows.bandBottom ||
        marks.Writes != ShadowMaskWriteCount()) {
        ClearShadowMask(rows);
        return;
    }
    // When DrawShadows marked nothing, Top equals Bottom and no row is touched.
    for (int32_t y = marks.Top; y < marks.Bottom; ++y) {
        std::memset(Layout.ShadowMask + static_cast<size_t>(y) * Layout.RenderWidth + marks.Left, 0,
                    static_cast<size_t>(marks.Right - marks.Left));
    }
}

}  // namespace quorvane
