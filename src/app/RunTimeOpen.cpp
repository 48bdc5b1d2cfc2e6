#include "app/RunTimeOpen.h"

#include <cstdio>
#include <cstdlib>

#include "mesh/Fitting.h"
#include "mesh/ObjectFiles.h"
#include "mesh/ReadAssimp.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"
#include "app/Extras.h"
#include "app/FrameLoop.h"
#include "platform/Platform.h"

namespace quorvane {

namespace {

constexpr const char* RawFileError = "Not an RAW 512X512 file or read error.";

const FileFilter TextureFilters[] = {
    {"raw file 512X512 (*.raw)", "*.raw"},
    {"All files (*.*)", "*.*"},
};

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PutBack(const KeptObjectFile& kept) {
    PutObjectFileBack(kept);
    // With the files it named (a glTF's .bin) as they were read: the object
    // can still be rebuilt from them when they are gone from the disk.
    RestoreAssimpSourceSetAside();
}

void Refuse(const std::string& path) {
    ReportLoadFailure(path);
    const std::string notice = "cannot open " + BaseName(path) + ": " + ObjectLoadProblem();
    ShowNotice(notice.c_str());
}

// LoadObjectFromFile with the shown object set aside: false, the shown
// object back in place, when the kept file makes none.
bool LoadObjectKeepingShown() {
    SetMeshAside();
    if (!LoadObjectFromFile()) {
        RestoreMeshSetAside();
        return false;
    }
    ReleaseMeshSetAside();
    return true;
}

bool OpenAndReport(const std::string& path, const char* verb) {
    // The kept file leaves ObjectFileBuffer first, so that reading the new
    // one cannot release it: a file that fails gives it back unchanged.
    const KeptObjectFile kept = SetObjectFileAside();
    SetAssimpSourceAside();
    if (!OpenObjectFile(path.c_str())) {  // it has shown the message
        PutBack(kept);
        Refuse(path);
        return false;
    }
    // So does the object, which a file without faces must not replace.
    if (!LoadObjectKeepingShown()) {
        PutBack(kept);
        ShowObjectLoadError(path);
        Refuse(path);
        return false;
    }
    ReleaseAssimpSourceSetAside();
    std::free(kept.Buffer);
    // As the texture loader does: the window is painted anew from the next frame on.
    PlatformRepaint();
    PrepareMesh(ButtonState(ButtonTexMapping));
    FitViewToObject();
    PlatformSetTitle(WindowTitle().c_str());
    const std::string notice = std::string(verb) + " " + BaseName(ObjectFiles.ObjectFilePath);
    ShowNotice(notice.c_str());
    return true;
}

}  // namespace

bool ChooseObjectFile(std::string& path) {
    return PlatformOpenFileDialog(FileDialogKind::Object, ObjectFilters(), ObjectFilterCount, path);
}

void LoadRawTexture() {
    std::string chosen;
    if (!PlatformOpenFileDialog(FileDialogKind::Texture, TextureFilters, 2, chosen)) {
        return;
    }
    if (!ReadRawTexture(chosen)) {
        PlatformMessageBox(RawFileError);
        return;
    }
    PlatformRepaint();
}

bool OpenObjectAtRunTime(const char* path) {
    std::string chosen;
    if (path != nullptr) {
        chosen = path;
    } else if (!ChooseObjectFile(chosen)) {
        return false;
    }
    return OpenAndReport(chosen, "opened");
}

bool ReloadObjectFile() {
    if (ObjectFiles.ObjectFilePath.empty()) {
        return false;
    }
    const std::string path = ObjectFiles.ObjectFilePath;
    return OpenAndReport(path, "reloaded");
}

bool RebuildObjectFromFile() {
    if (!LoadObjectKeepingShown()) {
        ShowObjectLoadError(ObjectFiles.ObjectFilePath);
        Refuse(ObjectFiles.ObjectFilePath);
        return false;
    }
    PrepareMesh(ButtonState(ButtonTexMapping));
    return true;
}

std::string WindowTitle() { return "Quorvane SSE3 - " + BaseName(ObjectFiles.ObjectFilePath); }

void ReportLoadFailure(const std::string& path) {
    std::fprintf(stderr, "quorvane: cannot open %s: %s\n", path.c_str(), ObjectLoadProblem());
}

}  // namespace quorvane
