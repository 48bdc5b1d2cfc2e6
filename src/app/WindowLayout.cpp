/*
 * Turns a client size into a clamped screen size and rebuilds buffers, view and panel for it,
 * touching nothing else until the new buffers exist.
 */
#include "app/WindowLayout.h"

#include <algorithm>
#include <cstdio>

#include "mesh/Buffers.h"
#include "modelling/MeshEditing.h"
#include "panel/PanelDraw.h"
#include "app/FrameLoop.h"
#include "platform/Platform.h"

namespace quorvane {

namespace {

// The rows of the client area above the render area.
constexpr int StripHeight = 30;

}  // namespace

void ScreenSizeForClient(int clientWidth, int clientHeight, int& screenWidth, int& screenHeight) {
    screenWidth = std::clamp(clientWidth, MinimumClientWidth, LargestScreenSide);
    // The strip comes off before clamping: a 1024 x 798 client area gives a 1024 x 768 screen.
    screenHeight = std::clamp(clientHeight - StripHeight, MinimumClientHeight - StripHeight, LargestScreenSide);
}

void StartScreenLayout() {
    FitSubdivisionArea();
    PlatformSetRenderArea(0, StripHeight, Layout.RenderWidth, Layout.RenderHeight);
}

bool ResizeLayout(int clientWidth, int clientHeight) {
    int width = 0;
    int height = 0;
    ScreenSizeForClient(clientWidth, clientHeight, width, height);
    // Compared after clamping, so shrinking a window already below the minimum rebuilds nothing.
    if (width == Layout.ScreenWidth && height == Layout.ScreenHeight) {
        return true;
    }
    // Taken before CreateRenderBuffers changes Layout; ScaleViewForArea needs the former size.
    const int oldWidth = Layout.RenderWidth;
    const int oldHeight = Layout.RenderHeight;
    if (!CreateRenderBuffers(width, height)) {
        std::fprintf(stderr, "quorvane: not enough memory for the layout of a %dx%d screen; the layout stays %dx%d\n",
                     width, height, Layout.ScreenWidth, Layout.ScreenHeight);
        return false;
    }
    StartScreenLayout();
    ScaleViewForArea(oldWidth, oldHeight);
    // Uses the clamped size, which can differ from the client area asked for.
    PlatformResizeClient(width, height + StripHeight);
    DrawPanel();
    return true;
}

}  // namespace quorvane
