// The layout of the client area for a screen size: made at start-up from
// the screen size and made anew whenever the window's client area changes.
#pragma once

namespace quorvane {

// The largest screen side the layout is made for (as --screen takes).
constexpr int LargestScreenSide = 16384;

// The screen size a client area of clientWidth x clientHeight is laid out
// for: the client area is the screen width by the screen height + 30 (the
// strip above the render area), never smaller than a 400 x 100 screen and
// no side larger than LargestScreenSide.
void ScreenSizeForClient(int clientWidth, int clientHeight, int& screenWidth, int& screenHeight);

// What start-up derives from the screen size besides the buffers: the
// subdivision area over the whole render area and the line context on
// FrameBuffer.
void StartScreenLayout();

// Lays the client area out anew for a client area of clientWidth x
// clientHeight, as start-up would for that screen size: the render-area
// buffers (a cleared frame), every size, limit and clamp derived from the
// screen size, the subdivision area, the client image (window background)
// and the panel. The object, the button states, the zoom and the angles
// stay. Nothing happens when the screen size stays the same; false (with a
// line on stderr) when the new buffers cannot be had, and the old layout
// stays. Only between frames.
bool ResizeLayout(int clientWidth, int clientHeight);

}  // namespace quorvane
