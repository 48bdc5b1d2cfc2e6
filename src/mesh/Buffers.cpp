#include "mesh/Buffers.h"

#include <cstdlib>

namespace quorvane {

uint16_t ScreenWidth = 0;
uint16_t ScreenHeight = 0;
uint16_t RenderWidth = 0;
uint16_t RenderHeight = 0;
int32_t ScreenCentre[4] = {};
float SegmentBoxLimit[2] = {};
int16_t MouseClampMin[2] = {6, 6};
int16_t MouseClampMax[2] = {};

uint32_t* FrameBuffer = nullptr;
uint32_t* DepthBuffer = nullptr;
uint8_t* PickBuffer = nullptr;
uint8_t* ShadowMask = nullptr;
uint32_t* SampleBuffer = nullptr;
SampleRow* SampleRows = nullptr;

uint32_t PanelBitmap[PanelWidth * PanelHeight] = {};
uint32_t ProfileBitmap[ProfileSize * ProfileSize] = {};
uint32_t TextureImage[MapElements] = {};
uint32_t LightTable[MapElements] = {};
uint32_t EnvTable[MapElements] = {};
uint8_t BumpMap[MapElements] = {};
MapVersionNumbers MapVersions;

bool CreateRenderBuffers(int screenWidth, int screenHeight) {
    ScreenWidth = static_cast<uint16_t>(screenWidth);
    ScreenHeight = static_cast<uint16_t>(screenHeight);
    RenderWidth = static_cast<uint16_t>(screenWidth - 400);
    RenderHeight = static_cast<uint16_t>(screenHeight - 100);
    const int w = RenderWidth;
    const int h = RenderHeight;
    ScreenCentre[0] = w / 2;
    ScreenCentre[1] = h / 2;
    ScreenCentre[2] = ScreenCentre[3] = 0;
    SegmentBoxLimit[0] = static_cast<float>(w - 3);
    SegmentBoxLimit[1] = static_cast<float>(h - 3);
    MouseClampMax[0] = static_cast<int16_t>(w - 6);
    MouseClampMax[1] = static_cast<int16_t>(h - 6);

    std::free(FrameBuffer);
    std::free(DepthBuffer);
    std::free(PickBuffer);
    std::free(ShadowMask);
    std::free(SampleBuffer);
    std::free(SampleRows);
    const size_t pixels = static_cast<size_t>(w) * h;
    FrameBuffer = static_cast<uint32_t*>(std::calloc(pixels + 16, 4));
    DepthBuffer = static_cast<uint32_t*>(std::calloc(pixels + 16, 4));
    PickBuffer = static_cast<uint8_t*>(std::calloc(pixels * 6 + 64, 1));
    ShadowMask = static_cast<uint8_t*>(std::calloc(pixels + 64, 1));
    SampleBuffer = static_cast<uint32_t*>(std::calloc(pixels + 16, 4));
    SampleRows = static_cast<SampleRow*>(std::calloc(static_cast<size_t>(h) + 1, sizeof(SampleRow)));
    return FrameBuffer != nullptr && DepthBuffer != nullptr && PickBuffer != nullptr && ShadowMask != nullptr &&
           SampleBuffer != nullptr && SampleRows != nullptr;
}

}  // namespace quorvane
