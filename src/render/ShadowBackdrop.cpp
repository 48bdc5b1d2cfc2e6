// Mode 0's backdrop: TextureImage over the render area at one depth, and
// its colours kept per thread and set of rows, copied in (with the shadows
// taken off) instead of sampled again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "maps/Lighting.h"
#include "render/FillTextured.h"
#include "render/RenderFrame.h"
#include "render/ShadowParts.h"

namespace quorvane {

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

// The backdrops a thread keeps: two, so that a thread that draws both bands
// (no band workers) keeps both; LastBackdrop the one it used last.
struct BackdropStateRecord {
    BackdropRecord Backdrops[2];
    int LastBackdrop = 0;
};
thread_local BackdropStateRecord BackdropState;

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
    BackdropRecord* const kept = BackdropState.Backdrops;
    const int slot = matches(kept[0]) ? 0 : matches(kept[1]) ? 1 : 1 - BackdropState.LastBackdrop;
    BackdropState.LastBackdrop = slot;
    BackdropRecord& record = kept[slot];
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


void ClearRowsAndPaintBackdrop(RenderBand rows, bool clearFrame, uint32_t farDepth) {
    const BackdropRecord* left = ClearRowsAndStartBackdrop(rows, clearFrame, farDepth);
    if (left != nullptr) {
        CopyBackdrop(*left, 0, 0, 0, 0, 0);
    }
}

}  // namespace quorvane
