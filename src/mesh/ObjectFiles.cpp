// Placeholder: replaced by object and texture file loading. Until then the
// start-up dialog is shown when no path is given, so the window back-end can
// be tried without a reader.
#include "mesh/ObjectFiles.h"

#include <string>

#include "shell/Platform.h"

namespace quorvane {
uint8_t* ObjectFileBuffer = nullptr;
uint32_t ObjectFileSize = 0;
uint8_t ObjectFileKind = 0;
bool OpenObjectFile(const char* path) {
    if (path != nullptr) {
        return true;
    }
    static const FileFilter filters[] = {
        {"3ds objects (*.3ds)", "*.3ds"}, {"asc objects (*.asc)", "*.asc"}, {"All files (*.*)", "*.*"}};
    std::string chosen;
    return PlatformOpenFileDialog(FileDialogKind::Object, filters, 3, chosen);
}
bool LoadObjectFromFile() { return true; }
void LoadRawTexture() {}
}  // namespace quorvane
