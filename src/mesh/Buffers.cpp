/*
 * Holds the process-wide layout, maps and map version numbers, and replaces the render-area
 * buffers when the screen size is set. A complete new set is allocated before the old one is freed
 * and the layout rewritten, so pointers and sizes change together or not at all. The buffers are
 * calloc memory owned through Layout, so a pointer taken from it earlier is dead after a
 * successful call.
 */
#include "mesh/Buffers.h"

#include <cstdlib>
#include <cstring>

namespace quorvane {

LayoutRecord Layout;
MapsRecord Maps = {};
MapVersionNumbers MapVersions;

namespace {

// The render-area buffers of one size, before they are put in place.
struct RenderBufferSet {
    uint32_t* Frame = nullptr;
    uint32_t* Depth = nullptr;
    uint8_t* Pick = nullptr;
    uint8_t* Shadow = nullptr;
    uint32_t* Samples = nullptr;
    SampleRow* Rows = nullptr;

    bool Complete() const {
        return Frame != nullptr && Depth != nullptr && Pick != nullptr && Shadow != nullptr && Samples != nullptr &&
               Rows != nullptr;
    }
    // free accepts null, so a set that was only partly allocated can be released too.
    void Release() {
        std::free(Frame);
        std::free(Depth);
        std::free(Pick);
        std::free(Shadow);
        std::free(Samples);
        std::free(Rows);
        *this = RenderBufferSet{};
    }
};

}  // namespace

void SetScreenCentre(int32_t x, int32_t y) {
    Layout.ScreenCentre[0] = x;
    Layout.ScreenCentre[1] = y;
}

bool CreateRenderBuffers(int screenWidth, int screenHeight) {
    // A 1024 x 768 screen gives 624 x 668. Neither result may be negative, since both go into
    // unsigned sizes.
    const int w = screenWidth - 400;
    const int h = screenHeight - 100;
    // The new buffers first: when memory cannot be had, the buffers and
    // sizes in use stay as they are.
    const size_t pixels = static_cast<size_t>(w) * h;
    RenderBufferSet made;
    made.Frame = static_cast<uint32_t*>(std::calloc(pixels + 16, 4));
    made.Depth = static_cast<uint32_t*>(std::calloc(pixels + 16, 4));
    made.Pick = static_cast<uint8_t*>(std::calloc(pixels * PickBytesPerPixel + 64, 1));
    made.Shadow = static_cast<uint8_t*>(std::calloc(pixels + 64, 1));
    made.Samples = static_cast<uint32_t*>(std::calloc(pixels + 16, 4));
    // A zeroed row has left equal to right, which already means empty.
    made.Rows = static_cast<SampleRow*>(std::calloc(static_cast<size_t>(h) + 1, sizeof(SampleRow)));
    if (!made.Complete()) {
        made.Release();
        return false;
    }
    // On the first call these pointers are all null and nothing is freed.
    RenderBufferSet{Layout.FrameBuffer, Layout.DepthBuffer, Layout.PickBuffer, Layout.ShadowMask, Layout.SampleBuffer, Layout.SampleRows}.Release();
    Layout.FrameBuffer = made.Frame;
    Layout.DepthBuffer = made.Depth;
    Layout.PickBuffer = made.Pick;
    Layout.ShadowMask = made.Shadow;
    Layout.SampleBuffer = made.Samples;
    Layout.SampleRows = made.Rows;

    Layout.ScreenWidth = static_cast<uint16_t>(screenWidth);
    Layout.ScreenHeight = static_cast<uint16_t>(screenHeight);
    Layout.RenderWidth = static_cast<uint16_t>(w);
    Layout.RenderHeight = static_cast<uint16_t>(h);
    // This discards a centre set earlier through SetScreenCentre.
    Layout.ScreenCentre[0] = w / 2;
    Layout.ScreenCentre[1] = h / 2;
    Layout.ScreenCentre[2] = Layout.ScreenCentre[3] = 0;
    Layout.SegmentBoxLimit[0] = static_cast<float>(w - 3);
    Layout.SegmentBoxLimit[1] = static_cast<float>(h - 3);
    Layout.MouseClampMax[0] = static_cast<int16_t>(w - 6);
    Layout.MouseClampMax[1] = static_cast<int16_t>(h - 6);
    return true;
}

void ResetMaps() {
    std::memset(&Maps, 0, sizeof(Maps));
    AllMapsWritten();
}

}  // namespace quorvane
