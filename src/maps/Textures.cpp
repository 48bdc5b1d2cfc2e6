#include "maps/Textures.h"

#include <cstring>

#include "mesh/Buffers.h"

namespace quorvane {

void MakeStripeTexture() {
    for (int r = 0; r < MapSize; ++r) {
        uint32_t* row = Maps.TextureImage + r * MapSize;
        for (int c = 0; c < MapSize; ++c) {
            row[c] = ((c >> 4) & 1) == 0 ? 0xFFFFFFFFu : 0x00FF0000u;
        }
    }
    TextureImageWritten();
}

void MakeXorTexture() {
    for (int r = 0; r < MapSize; ++r) {
        uint32_t* row = Maps.TextureImage + r * MapSize;
        for (int c = 0; c < MapSize; ++c) {
            // The ninth bit of the XOR is dropped: the pattern repeats every 256.
            row[c] = static_cast<uint32_t>((r ^ c) & 255) * 0x010101u;
        }
    }
    TextureImageWritten();
}

void MakeWhiteTexture() {
    for (uint32_t& pixel : Maps.TextureImage) {
        pixel = 0xFFFFFFFFu;
    }
    TextureImageWritten();
}

void ScrollTexture(int16_t dx, int16_t dy) {
    // The picture follows the mouse; what the move uncovers keeps its old
    // pixels. A shift of a whole image or more leaves that direction alone.
    const int shiftY = dy;
    const int shiftX = dx;
    if (shiftY > 0 && shiftY < MapSize) {
        std::memmove(Maps.TextureImage, Maps.TextureImage + shiftY * MapSize,
                     sizeof(uint32_t) * MapSize * (MapSize - shiftY));
    } else if (shiftY < 0 && -shiftY < MapSize) {
        std::memmove(Maps.TextureImage - shiftY * MapSize, Maps.TextureImage,
                     sizeof(uint32_t) * MapSize * (MapSize + shiftY));
    }
    if (shiftX > 0 && shiftX < MapSize) {
        for (int r = 0; r < MapSize; ++r) {
            uint32_t* row = Maps.TextureImage + r * MapSize;
            std::memmove(row, row + shiftX, sizeof(uint32_t) * (MapSize - shiftX));
        }
    } else if (shiftX < 0 && -shiftX < MapSize) {
        for (int r = 0; r < MapSize; ++r) {
            uint32_t* row = Maps.TextureImage + r * MapSize;
            std::memmove(row - shiftX, row, sizeof(uint32_t) * (MapSize + shiftX));
        }
    }
    TextureImageWritten();
}

}  // namespace quorvane
