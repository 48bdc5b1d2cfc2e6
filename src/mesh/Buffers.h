// The screen layout and the process-wide pixel and map buffers.
// Pixel layout: blue in bits 0..7, green 8..15, red 16..23, a fourth byte
// in 24..31 that presentation ignores. 512 x 512 tables are row after row.
#pragma once
#include <cstddef>
#include <cstdint>

namespace quorvane {

constexpr int PanelWidth = 400;
constexpr int PanelHeight = 250;
constexpr int ProfileSize = 400;
constexpr int MapSize = 512;
constexpr int MapElements = MapSize * MapSize;

struct SampleRow {
    uint32_t generation;  // the row's samples of this frame carry generation + 1
    int32_t left, right;  // the columns written since the last shading (empty: left >= right)
};

// The screen layout and the render-area buffers made for it.
struct LayoutRecord {
    uint16_t ScreenWidth = 0;
    uint16_t ScreenHeight = 0;
    uint16_t RenderWidth = 0;         // ScreenWidth - 400
    uint16_t RenderHeight = 0;        // ScreenHeight - 100
    int32_t ScreenCentre[4] = {};     // (W / 2, H / 2, 0, 0)
    float SegmentBoxLimit[2] = {};    // (W - 3, H - 3)
    int16_t MouseClampMin[2] = {6, 6};
    int16_t MouseClampMax[2] = {};    // (W - 6, H - 6)

    // Render-area buffers, RenderWidth x RenderHeight, created by CreateRenderBuffers.
    uint32_t* FrameBuffer = nullptr;
    uint32_t* DepthBuffer = nullptr;  // signed 24.8 depths, or floats in draw mode 10
    uint8_t* PickBuffer = nullptr;    // 12 bytes per pixel, three element views
    uint8_t* ShadowMask = nullptr;    // 1 where the shadow pass darkened the pixel
    // Draw modes 4, 7 and 8 on the eight-pixel loops: where each pixel will read,
    // recorded while the faces are drawn (render/BumpSamples.h), one word per
    // pixel, and one record per row.
    uint32_t* SampleBuffer = nullptr;
    SampleRow* SampleRows = nullptr;
};
extern LayoutRecord Layout;
// The first two ScreenCentre values become (x, y): where the object's centre
// is drawn; the last two stay.
void SetScreenCentre(int32_t x, int32_t y);

// Fixed storage for the life of the process, zero at start (all of it zero,
// so that it takes no room in the program file; MapVersions stands apart).
struct MapsRecord {
    uint32_t PanelBitmap[PanelWidth * PanelHeight];
    uint32_t ProfileBitmap[ProfileSize * ProfileSize];
    uint32_t TextureImage[MapElements];
    uint32_t LightTable[MapElements];
    uint32_t EnvTable[MapElements];
    uint8_t BumpMap[MapElements];
};
extern MapsRecord Maps;  // filled in place by the maps' builders and writers

// How often each map has been written. Whoever writes a map (its builders,
// the texture scroll, a texture load, a test) counts its number up once it
// is done, before the next frame reads it; a table built from a map keeps
// the number it was built under and is built again when that has moved.
// The numbers start at 1, so that a table that keeps 0 was never built.
struct MapVersionNumbers {
    uint64_t Texture = 1;  // TextureImage
    uint64_t Light = 1;    // LightTable
    uint64_t Env = 1;      // EnvTable
    uint64_t Bump = 1;     // BumpMap
};
extern MapVersionNumbers MapVersions;
inline void TextureImageWritten() { ++MapVersions.Texture; }
inline void LightTableWritten() { ++MapVersions.Light; }
inline void EnvTableWritten() { ++MapVersions.Env; }
inline void BumpMapWritten() { ++MapVersions.Bump; }
// All four at once, for code that writes the maps directly.
inline void AllMapsWritten() {
    TextureImageWritten();
    LightTableWritten();
    EnvTableWritten();
    BumpMapWritten();
}

// Sets the screen size and every size derived from it, and creates the
// zero-filled render-area buffers (replacing earlier ones). Returns false when
// memory cannot be had; the earlier buffers and sizes then stay. Never while
// the band workers run: they draw into the buffers.
bool CreateRenderBuffers(int screenWidth, int screenHeight);

// The three PickBuffer views of pixel (x, y): one, two or three u32 (vertex
// indices are 32-bit).
constexpr size_t PickBytesPerPixel = 12;
inline uint32_t* PickVertexView(int x, int y) {
    return reinterpret_cast<uint32_t*>(Layout.PickBuffer) + (size_t{static_cast<uint32_t>(y)} * Layout.RenderWidth + x);
}
inline uint32_t* PickEdgeView(int x, int y) {
    return reinterpret_cast<uint32_t*>(Layout.PickBuffer) + 2 * (size_t{static_cast<uint32_t>(y)} * Layout.RenderWidth + x);
}
inline uint32_t* PickFaceView(int x, int y) {
    return reinterpret_cast<uint32_t*>(Layout.PickBuffer) + 3 * (size_t{static_cast<uint32_t>(y)} * Layout.RenderWidth + x);
}

// Every map of Maps back to zero, as at process start. MapVersions is never
// wound back: all four numbers count up, so that no table built from an
// earlier map is taken for current.
void ResetMaps();

}  // namespace quorvane
