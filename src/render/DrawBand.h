// Hands every face to the rasterizer of the current draw mode, for one band.
#pragma once
#include <cstdint>

namespace quorvane {

struct RenderBand {
    int32_t bandTop;     // first row drawn
    int32_t bandBottom;  // row after the last
};

// Band 0 or 1 (modes 0..8); ignored in modes 9..14, which cover every row.
void DrawBand(int band);
// Thread body of a band worker.
void BandWorker(int band);

}  // namespace quorvane
