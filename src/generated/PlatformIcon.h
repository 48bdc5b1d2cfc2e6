// The window icon, made from data/quorvane.svg by tools/make_icon.
#pragma once
#include <cstdint>

namespace quorvane {

// The window icon: WindowIconSize x WindowIconSize pixels of 0xAARRGGBB, row
// after row from the top (PlatformIcon.cpp).
constexpr int WindowIconSize = 64;
extern const uint32_t WindowIconPixels[WindowIconSize * WindowIconSize];

}  // namespace quorvane
