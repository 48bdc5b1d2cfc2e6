/*
 * Turns a client size into a render-area size and rebuilds what depends on it. The strip's rows
 * are taken off the height first and added back when the client is resized. ResizeLayout asks for
 * the buffers before its other steps, so a failure returns before the corners, the client or the
 * panel are touched.
 */
#include "shell/WindowLayout.h"

#include <algorithm>
#include <cstdio>

#include "mesh/Buffers.h"
#include "modelling/MeshEditing.h"
#include "panel/PanelDraw.h"
#include "shell/Platform.h"

namespace quorvane {

namespace {

// The rows of the client area above the render area.
constexpr int StripHeight = 30;

}  // namespace

void ScreenSizeForClient(int clientWidth, int clientHeight, int& screenWidth, int& screenHeight) {
    screenWidth = std::clamp(clientWidth, MinimumClientWidth, LargestScreenSide);
    // The strip comes off the lower limit too, but the upper limit bounds the render area alone:
    // the client may be 30 rows taller than LargestScreenSide.
    screenHeight = std::clamp(clientHeight - StripHeight, MinimumClientHeight - StripHeight, LargestScreenSide);
}

void StartScreenLayout() {
    SubdivisionArea.AreaCorner1[0] = 7;
    SubdivisionArea.AreaCorner1[1] = 7;
    SubdivisionArea.AreaCorner2[0] = static_cast<float>(RenderWidth - 7);
    SubdivisionArea.AreaCorner2[1] = static_cast<float>(RenderHeight - 7);
}

bool ResizeLayout(int clientWidth, int clientHeight) {
    int width = 0;
    int height = 0;
    ScreenSizeForClient(clientWidth, clientHeight, width, height);
    // Compares the clamped size, so dragging below the minimum rebuilds nothing twice.
    if (width == ScreenWidth && height == ScreenHeight) {
        return true;
    }
    if (!CreateRenderBuffers(width, height)) {
        std::fprintf(stderr, "quorvane: not enough memory for the layout of a %dx%d screen; the layout stays %dx%d\n",
                     width, height, ScreenWidth, ScreenHeight);
        return false;
    }
    // The corners are computed from RenderWidth and RenderHeight, so this follows the new buffers.
    StartScreenLayout();
    PlatformResizeClient(width, height + StripHeight);
    DrawPanel();
    return true;
}

}  // namespace quorvane
