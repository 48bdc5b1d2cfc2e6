#include "maps/Textures.h"

#include <cmath>
#include <cstring>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"

namespace quorvane {

namespace {

constexpr long double Pi = 3.141592653589793238462643383279502884L;

// Nearest integer, ties to even, as a 16-bit coordinate. Non-numbers give 0
// and values beyond the 16-bit range stick at its ends, so that a wild
// vertex cannot make the conversion undefined. rint rounds like nearbyint in
// the default mode, in one instruction instead of a library call.
int16_t ToTexel(long double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const long double rounded = std::rint(value);
    if (rounded <= -32768.0L) return -32768;
    if (rounded >= 32767.0L) return 32767;
    return static_cast<int16_t>(rounded);
}

}  // namespace

void MakeStripeTexture() {
    for (int r = 0; r < MapSize; ++r) {
        uint32_t* row = TextureImage + r * MapSize;
        for (int c = 0; c < MapSize; ++c) {
            row[c] = ((c >> 4) & 1) == 0 ? 0xFFFFFFFFu : 0x00FF0000u;
        }
    }
    TextureImageWritten();
}

void MakeXorTexture() {
    for (int r = 0; r < MapSize; ++r) {
        uint32_t* row = TextureImage + r * MapSize;
        for (int c = 0; c < MapSize; ++c) {
            // The ninth bit of the XOR is dropped: the pattern repeats every 256.
            row[c] = static_cast<uint32_t>((r ^ c) & 255) * 0x010101u;
        }
    }
    TextureImageWritten();
}

void MakeWhiteTexture() {
    for (uint32_t& pixel : TextureImage) {
        pixel = 0xFFFFFFFFu;
    }
    TextureImageWritten();
}

void ComputeTexCoords() {
    const uint8_t projection = ButtonState(ButtonTexMapping);
    for (uint32_t i = 0; i < SceneMesh.VertexCount; ++i) {
        const long double x = SceneMesh.Vertices[i].x;
        const long double y = SceneMesh.Vertices[i].y;
        const long double z = SceneMesh.Vertices[i].z;
        long double u, v;
        switch (projection) {
            case 0:  // "p.xy"
                u = x * 256 + 256;
                v = y * 256 + 256;
                break;
            case 1:  // "p.xz": y and z, as users of this projection know it
                u = y * 256 + 256;
                v = z * 256 + 256;
                break;
            case 2:  // "p.yz"
                u = z * 256 + 256;
                v = y * 256 + 256;
                break;
            default: {  // "sph."
                // r is the distance from the centre, not from the y axis, so
                // v stays within 192..320.
                const long double r = std::sqrt(x * x + y * y + z * z);
                u = std::atan2(x, z) / (2 * Pi) * 256 + 256;
                v = std::atan2(y, r) / Pi * 256 + 256;
                break;
            }
        }
        int16_t tu = ToTexel(u);
        int16_t tv = ToTexel(v);
        if (projection <= 2) {
            // A fitted object reaches +-1, which lands one texel past the
            // map; the fillers drop every triangle touching such a corner.
            // Only that edge value moves in, onto the last texel.
            if (tu == MapSize) tu = MapSize - 1;
            if (tv == MapSize) tv = MapSize - 1;
        }
        SceneMesh.TexCoords[i] = {tu, tv};
    }
}

void ScrollTexture(int16_t dx, int16_t dy) {
    // The picture follows the mouse; what the move uncovers keeps its old
    // pixels. A shift of a whole image or more leaves that direction alone.
    const int shiftY = dy;
    const int shiftX = dx;
    if (shiftY > 0 && shiftY < MapSize) {
        std::memmove(TextureImage, TextureImage + shiftY * MapSize,
                     sizeof(uint32_t) * MapSize * (MapSize - shiftY));
    } else if (shiftY < 0 && -shiftY < MapSize) {
        std::memmove(TextureImage - shiftY * MapSize, TextureImage,
                     sizeof(uint32_t) * MapSize * (MapSize + shiftY));
    }
    if (shiftX > 0 && shiftX < MapSize) {
        for (int r = 0; r < MapSize; ++r) {
            uint32_t* row = TextureImage + r * MapSize;
            std::memmove(row, row + shiftX, sizeof(uint32_t) * (MapSize - shiftX));
        }
    } else if (shiftX < 0 && -shiftX < MapSize) {
        for (int r = 0; r < MapSize; ++r) {
            uint32_t* row = TextureImage + r * MapSize;
            std::memmove(row - shiftX, row, sizeof(uint32_t) * (MapSize + shiftX));
        }
    }
    TextureImageWritten();
}

}  // namespace quorvane
