// Placeholder: replaced by object and texture file loading.
#include "mesh/ObjectFiles.h"
namespace quorvane {
uint8_t* ObjectFileBuffer = nullptr;
uint32_t ObjectFileSize = 0;
uint8_t ObjectFileKind = 0;
bool OpenObjectFile(const char*) { return true; }
bool LoadObjectFromFile() { return true; }
void LoadRawTexture() {}
}  // namespace quorvane
