/*
 * Keeps two Bezier segments and an axis in ProfileState and paints them into Maps.ProfileBitmap,
 * which doubles as the hit map for the mouse. Marker pixels carry their point's index in the top
 * byte: ProfilePointAt reads it back, StartProfilePointDrag stores it and MoveDraggedProfilePoint
 * uses it to choose the point to overwrite. Those drag steps change only the state, so DrawProfile
 * has to run afterwards before the picture, the curve points and the picking agree with the points
 * again.
 */
#include "modelling/ProfilePanel.h"

#include <cmath>
#include <cstdlib>

#include "maps/Lighting.h"
#include "mesh/Buffers.h"
#include "render/Lines.h"

namespace quorvane {

ProfileStateRecord ProfileState;

// The mask comes first, so whatever the byte held, the result is 0 or 1 and can index
// SegmentAngles.
void SwitchCurrentSegment() { ProfileState.CurrentSegment = static_cast<uint8_t>(1 - (ProfileState.CurrentSegment & 1)); }

void ResetSegmentAngles() { ProfileState.SegmentAngles[0] = ProfileState.SegmentAngles[1] = SegmentAngle{0, 0}; }

void TurnCurrentSegment(uint32_t turnZ, uint32_t turnY) {
    SegmentAngle& angles = ProfileState.SegmentAngles[ProfileState.CurrentSegment & 1];
    // Masking wraps instead of clamping: 300 becomes 44, and -1 passed as unsigned becomes 255.
    angles.TurnZ = turnZ & 255;
    angles.TurnY = turnY & 255;
}

void StartProfilePointDrag(uint32_t index) {
    ProfileState.ProfilePointIndex = index;
    ProfileState.ProfilePointDrag = 1;
}

void StartSegmentDrag() { ProfileState.SegmentDrag = 1; }

void MoveDraggedProfilePoint(ProfilePoint point) {
    const uint32_t index = ProfileState.ProfilePointIndex;
    if (index < 8) {
        ProfileState.ProfilePoints[index] = point;
    } else if (index == ProfileAxisIndex || index == ProfileAxisIndex + 1) {
        ProfileState.AxisPoints[index - ProfileAxisIndex] = point;
    }
}

// ProfilePointIndex keeps its value and MoveDraggedProfilePoint does not look at the flags, so a
// caller has to test ProfilePointDrag before moving a point.
void EndProfileDrags() {
    ProfileState.SegmentDrag = 0;
    ProfileState.ProfilePointDrag = 0;
}

namespace {

// The top byte 255 is no marker index, so empty panel pixels never pick a point.
constexpr uint32_t ProfileBackground = 0xFF1F1F1F;
constexpr uint32_t CurveColour = 0x00FFFFFF;

void PlotProfilePixel(int32_t x, int32_t y, uint32_t colour) {
    // Without the test on x, a pixel past the right edge would land at the start of the next row.
    if (x >= 0 && x < ProfileSize && y >= 0 && y < ProfileSize) {
        Maps.ProfileBitmap[y * ProfileSize + x] = colour;
    }
}

// The profile panel's lines: green on ProfileBitmap.
LineTarget ProfileLines() { return LineTarget{Maps.ProfileBitmap, static_cast<uint32_t>(ProfileSize)}; }

// The pixels DrawLine would set, less those outside the panel: a dragged
// point may lie in the strip below the panel.
void DrawProfileLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    auto run = [](int32_t xa, int32_t xb, int32_t y) {
        if (y < 0 || y >= ProfileSize) return;
        int32_t from = xa < xb ? xa : xb;
        int32_t to = xa < xb ? xb : xa;
        // The right end is excluded, so a run from 2 to 4 sets columns 2 and 3; an empty run is
        // widened to one pixel, which keeps steep lines unbroken.
        if (from == to) to = from + 1;
        for (int32_t x = from < 0 ? 0 : from; x < to && x < ProfileSize; ++x) {
            Maps.ProfileBitmap[y * ProfileSize + x] = ProfileLines().Colour;
        }
    };
    if (x0 >= 0 && x0 < ProfileSize && x1 >= 0 && x1 < ProfileSize && y0 >= 0 && y0 < ProfileSize && y1 >= 0 &&
        y1 < ProfileSize) {
        DrawLine(ProfileLines(), x0, y0, x1, y1);
        return;
    }
    if (y0 == y1) {
        run(x0, x1, y0);
        return;
    }
    int32_t xt = x0, yt = y0, xb = x1, yb = y1;
    if (y1 < y0) {
        xt = x1, yt = y1, xb = x0, yb = y0;
    }
    const int32_t rows = yb - yt + 1;
    // Columns advance in 16.16 fixed point. From x 0 to 8 over 4 rows the step is 131072, two
    // pixels a row: columns 0-1, 2-3, 4-5 and 6-7.
    const int32_t step = static_cast<int32_t>(static_cast<int64_t>(xb - xt) * 65536 / rows);
    int32_t a = xt * 65536 + 0x7FFF;
    for (int32_t y = yt; y <= yb; ++y) {
        const int32_t next = a + step;
        run(a >> 16, next >> 16, y);
        a = next;
    }
}

}  // namespace

bool ProfilePointAt(int px, int py, uint32_t& index) {
    if (px < 0 || px >= ProfileSize || py < 0 || py >= ProfileSize) {
        return false;
    }
    const uint32_t pixel = Maps.ProfileBitmap[py * ProfileSize + px];
    const uint32_t b = pixel >> 24;
    // Only marker pixels pick: lines and curve points carry 0 in the fourth
    // byte as the markers of point 0 do, but not the marker's red.
    const bool controlMarker = b < 8 && (pixel & 0x00FFFFFF) == 0x00FF0000;
    const bool axisMarker = (b == 253 || b == 254) && (pixel & 0x00FFFFFF) == 0x0000FFFF;
    if (!controlMarker && !axisMarker) {
        return false;
    }
    index = b;
    return true;
}

void DrawProfileMarker(uint16_t x, uint16_t y, uint8_t index) {
    // Clamping the centre keeps the whole block in columns 0..394 and rows 3..397; at x = 2 it
    // covers columns 0..4. Only the marker shifts, not the stored point.
    const int cx = x < 5 ? 5 : (x > 395 ? 395 : x);
    const int cy = y < 5 ? 5 : (y > 395 ? 395 : y);
    const uint32_t colour = static_cast<uint32_t>(index) << 24 | (index < 253 ? 0x00FF0000u : 0x0000FFFFu);
    // The block lies left of the point, not centred on it.
    for (int row = cy - 2; row <= cy + 2; ++row) {
        for (int column = cx - 5; column <= cx - 1; ++column) {
            Maps.ProfileBitmap[row * ProfileSize + column] = colour;
        }
    }
}

// Evaluates the Bernstein form four parameters at a time: the lanes start at 1/24..4/24 and each
// group adds 4/24, ending at about 1. The start point p0 itself is therefore not emitted. The
// literal 24 has to match CurveSteps, which must stay a multiple of 4.
void EvaluateProfileSegment(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
    const float step = 1.0f / 24.0f;
    const float inc = 4.0f * step;
    float t[4] = {1.0f * step, 2.0f * step, 3.0f * step, 4.0f * step};
    for (int group = 0; group < CurveSteps / 4; ++group) {
        for (int lane = 0; lane < 4; ++lane) {
            const float u = t[lane];
            const float s = 1.0f - u;
            const float b0 = s * (s * s);
            const float b1 = ((s * s) * 3.0f) * u;
            const float b2 = (s * 3.0f) * (u * u);
            const float b3 = (u * u) * u;
            const Vec3 point{(b0 * p0.x + b1 * p1.x) + (b2 * p2.x + b3 * p3.x),
                             (b0 * p0.y + b1 * p1.y) + (b2 * p2.y + b3 * p3.y), 0.0f};
            // Once both segments are stored, further points are still plotted and counted but no
            // longer written, so the closing record stays untouched.
            if (ProfileState.ProfileCurveCount + lane < 2 * CurveSteps) {
                ProfileState.ProfileCurve[ProfileState.ProfileCurveCount + lane] = point;
            }
            // Converting a float outside the integer's range is undefined, so huge values are
            // dropped first; a NaN fails the comparison too.
            if (std::fabs(point.x) < 1.0e6f && std::fabs(point.y) < 1.0e6f) {
                PlotProfilePixel(static_cast<int32_t>(std::nearbyint(point.x)),
                                 static_cast<int32_t>(std::nearbyint(point.y)), CurveColour);
            }
            t[lane] = t[lane] + inc;
        }
        ProfileState.ProfileCurveCount += 4;
    }
}

void DrawProfile() {
    for (uint32_t& pixel : Maps.ProfileBitmap) {
        pixel = ProfileBackground;
    }
    // Has to precede the two EvaluateProfileSegment calls, which append at this count: segment 0
    // fills records 0..23, segment 1 records 24..47.
    ProfileState.ProfileCurveCount = 0;
    for (int i = 0; i < 2; ++i) {
        ProfileState.AxisEnds[i] = Vec3{static_cast<float>(ProfileState.AxisPoints[i].x), static_cast<float>(ProfileState.AxisPoints[i].y), 0.0f};
    }
    DrawProfileMarker(ProfileState.AxisPoints[0].x, ProfileState.AxisPoints[0].y, 253);
    DrawProfileMarker(ProfileState.AxisPoints[1].x, ProfileState.AxisPoints[1].y, 254);
    DrawProfileLine(ProfileState.AxisPoints[0].x, ProfileState.AxisPoints[0].y, ProfileState.AxisPoints[1].x, ProfileState.AxisPoints[1].y);
    // Joins points 0-1, 2-3, 4-5 and 6-7, the end tangents of each segment; the middle pair of a
    // segment stays unconnected.
    for (int i = 0; i < 8; i += 2) {
        DrawProfileLine(ProfileState.ProfilePoints[i].x, ProfileState.ProfilePoints[i].y, ProfileState.ProfilePoints[i + 1].x, ProfileState.ProfilePoints[i + 1].y);
    }
    // Drawn after the lines so that these do not cut into the markers. Where two markers overlap,
    // the higher index covers the lower and is the one picked.
    for (int i = 0; i < 8; ++i) {
        DrawProfileMarker(ProfileState.ProfilePoints[i].x, ProfileState.ProfilePoints[i].y, static_cast<uint8_t>(i));
    }
    auto control = [](int i) {
        return Vec3{static_cast<float>(ProfileState.ProfilePoints[i].x), static_cast<float>(ProfileState.ProfilePoints[i].y), 0.0f};
    };
    // The curves come last, and their white pixels do not pick even where they cross a marker.
    EvaluateProfileSegment(control(0), control(1), control(2), control(3));
    EvaluateProfileSegment(control(4), control(5), control(6), control(7));
    ProfileState.ProfileCurve[2 * CurveSteps] = Vec3{0, 0, 0};
}

void RandomProfilePoints() {
    SeedRandom();
    for (ProfilePoint& point : ProfileState.ProfilePoints) {
        point.x = static_cast<uint16_t>(Random(0, 399));
        point.y = static_cast<uint16_t>(Random(0, 399));
    }
}

// The default member initialisers supply the start values, including the axis points;
// ProfileBitmap keeps its old picture until DrawProfile runs.
void ResetProfilePanel() { ProfileState = ProfileStateRecord{}; }

}  // namespace quorvane
