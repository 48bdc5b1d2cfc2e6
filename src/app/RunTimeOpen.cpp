#include "app/RunTimeOpen.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "mesh/Fitting.h"
#include "mesh/MeshRead.h"
#include "mesh/ObjectFiles.h"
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

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One open: the reading thread writes Result, the counters and Done; the
// main thread reads Result only after Done.
struct OpenJob {
    std::string Path;
    const char* Verb = "opened";
    double StartSeconds = 0;
    uint64_t FileBytes = 0;  // the file's size when the open began
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Done{false};
    std::atomic<bool> Building{false};  // the bytes are read; the object is being built
    std::atomic<uint64_t> Bytes{0};     // bytes read, or taken by the reader while building
    ObjectReadRecord Result;
    std::thread Worker;

    ~OpenJob() {
        if (Worker.joinable()) {
            Cancel = true;
            Worker.join();
        }
    }
};

// The open running in the background, if any.
struct RunTimeOpenRecord {
    bool BackgroundOpens = false;
    std::unique_ptr<OpenJob> Job;
};
RunTimeOpenRecord RunTimeOpenState;

void NoteBytes(void* context, uint64_t bytes) {
    static_cast<OpenJob*>(context)->Bytes.store(bytes, std::memory_order_relaxed);
}

// The reading thread: the file from the disk in blocks, then its object.
void RunOpenJob(OpenJob* job) {
    const ReadControl control{&job->Cancel, &NoteBytes, job};
    std::vector<uint8_t> bytes;
    ObjectReadRecord& read = job->Result;
    read.Outcome = ReadObjectFileBytes(job->Path, bytes, read, &control);
    if (read.Outcome == MeshOutcome::Loaded) {
        job->Bytes.store(0, std::memory_order_relaxed);
        job->Building = true;
        BuildObjectFromBytes(bytes.data(), read.Size, job->Path, true, read, &control);
    }
    bytes = std::vector<uint8_t>{};
    job->Done.store(true, std::memory_order_release);
}

void Refuse(const std::string& path) {
    ReportLoadFailure(path);
    const std::string notice = "cannot open " + BaseName(path) + ": " + ObjectLoadProblem();
    ShowNotice(notice.c_str());
}

// The file object into SceneMesh with the shown object set aside: false,
// the shown object back in place, when its arrays cannot be had.
bool LoadKeepingShown(const MergedMesh& mesh) {
    SetMeshAside();
    if (!LoadObjectFrom(mesh)) {
        RestoreMeshSetAside();
        return false;
    }
    ReleaseMeshSetAside();
    return true;
}

// Shows the object of a finished read of path, or tells why there is none.
bool ShowRead(ObjectReadRecord& read, const std::string& path, const char* verb) {
    if (read.Outcome == MeshOutcome::Cancelled) {
        return false;
    }
    // The shown object and the file object stay until the new one is made:
    // a file that fails leaves both as they were.
    if (read.Outcome != MeshOutcome::Loaded || !LoadKeepingShown(read.Mesh)) {
        if (read.Outcome == MeshOutcome::Loaded) {
            read.Outcome = MeshOutcome::NoMemory;
            read.Problem = ObjectLoadProblem();
        }
        TakeObjectRead(read, path);
        ShowObjectLoadError(path);
        Refuse(path);
        return false;
    }
    TakeObjectRead(read, path);
    // As the texture loader does: the window is painted anew from the next frame on.
    PlatformRepaint();
    PrepareMesh(ButtonState(ButtonTexMapping));
    FitViewToObject();
    PlatformSetTitle(WindowTitle().c_str());
    const std::string notice = std::string(verb) + " " + BaseName(ObjectFiles.ObjectFilePath);
    ShowNotice(notice.c_str());
    return true;
}

// Stops the open running, if any, and forgets it.
void DropJob() {
    if (RunTimeOpenState.Job == nullptr) {
        return;
    }
    RunTimeOpenState.Job->Cancel = true;
    RunTimeOpenState.Job.reset();  // waits for the thread
}

bool OpenAndReport(const std::string& path, const char* verb) {
    DropJob();
    if (!RunTimeOpenState.BackgroundOpens) {
        ObjectReadRecord read = ReadObjectAt(path);
        return ShowRead(read, path, verb);
    }
    auto job = std::make_unique<OpenJob>();
    job->Path = path;
    job->Verb = verb;
    job->StartSeconds = NowSeconds();
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    job->FileBytes = error ? 0 : static_cast<uint64_t>(size);
    OpenJob* running = job.get();
    try {
        job->Worker = std::thread(RunOpenJob, running);
    } catch (const std::system_error&) {
        // No thread to be had: the open is done here.
        ObjectReadRecord read = ReadObjectAt(path);
        return ShowRead(read, path, verb);
    }
    RunTimeOpenState.Job = std::move(job);
    return true;
}

// "12 MB" (whole MiB), or "512 KB" below one MiB.
std::string SizeText(uint64_t bytes) {
    char text[32];
    if (bytes >= (1u << 20)) {
        std::snprintf(text, sizeof(text), "%llu MB", static_cast<unsigned long long>(bytes >> 20));
    } else {
        std::snprintf(text, sizeof(text), "%llu KB", static_cast<unsigned long long>(bytes >> 10));
    }
    return text;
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
    if (!LoadKeepingShown(ObjectFiles.FileObject)) {
        ShowObjectLoadError(ObjectFiles.ObjectFilePath);
        Refuse(ObjectFiles.ObjectFilePath);
        return false;
    }
    PrepareMesh(ButtonState(ButtonTexMapping));
    return true;
}

void SetBackgroundOpens(bool on) { RunTimeOpenState.BackgroundOpens = on; }

bool ObjectOpening() { return RunTimeOpenState.Job != nullptr; }

void FinishObjectOpen() {
    OpenJob* job = RunTimeOpenState.Job.get();
    if (job == nullptr || !job->Done.load(std::memory_order_acquire)) {
        return;
    }
    if (job->Worker.joinable()) {
        job->Worker.join();
    }
    const std::unique_ptr<OpenJob> finished = std::move(RunTimeOpenState.Job);
    ShowRead(finished->Result, finished->Path, finished->Verb);
}

void WaitForObjectOpen() {
    if (RunTimeOpenState.Job == nullptr) {
        return;
    }
    if (RunTimeOpenState.Job->Worker.joinable()) {
        RunTimeOpenState.Job->Worker.join();
    }
    FinishObjectOpen();
}

bool CancelObjectOpen() {
    if (RunTimeOpenState.Job == nullptr) {
        return false;
    }
    const std::string name = BaseName(RunTimeOpenState.Job->Path);
    DropJob();
    const std::string notice = "opening " + name + " cancelled";
    ShowNotice(notice.c_str());
    return true;
}

std::string OpeningText(double seconds) {
    const OpenJob* job = RunTimeOpenState.Job.get();
    if (job == nullptr || !(seconds - job->StartSeconds >= OpeningShownAfter)) {
        return {};
    }
    std::string text = "opening " + BaseName(job->Path);
    const uint64_t bytes = job->Bytes.load(std::memory_order_relaxed);
    if (job->Building.load(std::memory_order_relaxed)) {
        text += " building";
        if (bytes > 0 && job->FileBytes > 0) {
            text += " " + SizeText(bytes) + " of " + SizeText(job->FileBytes);
        } else {
            // The library's reader tells nothing until it ends: the time it has taken.
            char elapsed[24];
            const double taken = std::min(seconds - job->StartSeconds, 1e6);
            std::snprintf(elapsed, sizeof(elapsed), " %.1f s", taken);
            text += elapsed;
        }
    } else if (job->FileBytes > 0) {
        text += " " + SizeText(bytes) + " of " + SizeText(job->FileBytes);
    }
    return text;
}

void ResetRunTimeOpen() {
    DropJob();
    RunTimeOpenState = RunTimeOpenRecord{};
}

std::string WindowTitle() { return "Quorvane SSE3 - " + BaseName(ObjectFiles.ObjectFilePath); }

void ReportLoadFailure(const std::string& path) {
    std::fprintf(stderr, "quorvane: cannot open %s: %s\n", path.c_str(), ObjectLoadProblem());
}

}  // namespace quorvane
