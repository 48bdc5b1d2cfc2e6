// The per-corner values of the dispatch: light colours and the face colour
// (the screen and map coordinates are inline in DrawBand.h).
#include <cmath>

#include "mesh/Buffers.h"
#include "render/DrawBand.h"

namespace quorvane {

namespace {

// A LightTable coordinate from a component mapped to component x 255 + 255:
// non-finite counts as 0; a unit normal gives 0..510, and anything beyond the
// table is held at its border so that a wild normal cannot read outside it.
template <typename Real>
uint32_t TableCoordinate(Real mapped) {
    if (!std::isfinite(mapped)) {
        return 0;
    }
    // rint, not nearbyint: the same rounding, without saving the floating-point
    // environment on every call (extended precision has no inline nearbyint).
    const Real rounded = std::rint(mapped);
    return rounded <= 0 ? 0u : rounded >= MapSize - 1 ? static_cast<uint32_t>(MapSize - 1) : static_cast<uint32_t>(rounded);
}

}  // namespace

uint32_t LightColour(const Vec3& n) {
    const uint32_t u = TableCoordinate(MappedComponent(n.x));
    const uint32_t v = TableCoordinate(MappedComponent(n.y));
    return Maps.LightTable[v * MapSize + u];
}

namespace {

// TableCoordinate of ((a + b) + c) / 3 x 255 + 255 in extended precision.
// The same in double precision lies within (|a| + |b| + |c|) 2^-40 + 2^-40 of
// it (a handful of roundings of 2^-53 each, against 2^-64); wherever the
// double value is farther than that from a half, both round to the same
// whole number, and only the rare rest takes the slow extended arithmetic.
uint32_t MeanTableCoordinate(float a, float b, float c) {
    const double mapped = ((static_cast<double>(a) + b) + c) / 3 * 255 + 255;
    const double bound =
        (std::fabs(static_cast<double>(a)) + std::fabs(static_cast<double>(b)) + std::fabs(static_cast<double>(c))) *
            0x1p-40 +
        0x1p-40;
    // A non-number fails the test and goes the slow way.
    if (std::fabs(mapped - std::floor(mapped) - 0.5) > bound) {
        return TableCoordinate(mapped);
    }
    const long double mean = ((static_cast<long double>(a) + b) + c) / 3;
    return TableCoordinate(mean * 255 + 255);
}

}  // namespace

uint32_t FaceColour(const Vec3& n0, const Vec3& n1, const Vec3& n2) {
    const uint32_t u = MeanTableCoordinate(n0.x, n1.x, n2.x);
    const uint32_t v = MeanTableCoordinate(n0.y, n1.y, n2.y);
    return Maps.LightTable[v * MapSize + u] | 0xFF000000u;
}

}  // namespace quorvane
