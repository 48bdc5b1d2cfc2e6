// Choosing and reading the object file, and loading raw textures.
#pragma once
#include <cstdint>

namespace quorvane {

extern uint8_t* ObjectFileBuffer;
extern uint32_t ObjectFileSize;
extern uint8_t ObjectFileKind;  // 0 = 3DS, 1 = ASC

// Reads the object file into ObjectFileBuffer: the given path, or the one the
// start-up dialog returns when path is null. False when the user cancelled
// (nothing shown) or the file was refused (the message was shown).
bool OpenObjectFile(const char* path);
// Builds the object from the kept file buffer: count, AllocateMesh, read.
// False when the file yields no faces.
bool LoadObjectFromFile();
// The X key: a raw 512 x 512 texture of 3 bytes per pixel into TextureImage.
void LoadRawTexture();

}  // namespace quorvane
