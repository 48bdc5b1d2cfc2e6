// Opening files while the program runs: another object file dropped on the
// window, the O key's dialog, the R key's reload, the X key's raw texture;
// the object dialog of start-up; and the window title that names the file.
#pragma once
#include <string>

namespace quorvane {

// Reads the file at path (null: the one the object dialog returns), builds
// its object and makes it the object shown, as "cur object" at "file"
// shows it, and the file object from then on; no button state changes. A
// cancelled dialog changes nothing. A file that cannot be read or yields no
// faces shows the error box (ShowObjectLoadError: its first line, the
// file's name and the reason), names the file and the reason on stderr and
// in a notice, and leaves the shown object, the file object and its path
// exactly as they were.
//
// With BackgroundOpens the file is read and built on a thread of its own
// (ObjectOpening until then) while the frames go on showing the object of
// before; FinishObjectOpen, at the start of each frame, shows the new one
// once it is complete, or tells the failure. Only one open runs at a time:
// a new one cancels the one running. Otherwise, and always for start-up,
// the open is done before this returns. True when the file was opened (in
// the background: when the open was started).
bool OpenObjectAtRunTime(const char* path);
// Opens ObjectFilePath again, taking the file's present contents.
bool ReloadObjectFile();
// "cur object" at "file": the file object copied into SceneMesh and
// prepared; no file is read. When that cannot be made (no memory for the
// arrays), the shown object stays as it was, and the failure is told as for
// a file that fails to open: the message box, the stderr line and the
// notice. True when the object was built.
bool RebuildObjectFromFile();

// Opens on a thread of their own (on for a window; headless runs read each
// open before the next frame unless QUORVANE_BACKGROUND_OPEN=1).
void SetBackgroundOpens(bool on);
// True while an open runs in the background.
bool ObjectOpening();
// Called at the start of each frame: when the open running has ended, shows
// its object (the steps of an open: the repaint, PrepareMesh, the start
// view, the title, the notice "opened NAME" or "reloaded NAME") or tells why
// there is none; a cancelled open changes nothing. Does nothing otherwise.
void FinishObjectOpen();
// Esc while an open runs: stops it (the shown object stays, the notice
// "opening NAME cancelled") and returns true; false when none runs.
bool CancelObjectOpen();
// Waits until the open running has ended and finishes it (FinishObjectOpen).
void WaitForObjectOpen();
// The strip's text for the open running, once it has run OpeningShownAfter
// seconds at the time seconds (ClockSeconds): "opening NAME" and how far it
// got ("12 MB of 40 MB" while the file is read, then "building" and the
// bytes our readers have taken, or the seconds so far ("2.4 s") while the
// library's reader runs, which tells nothing until it ends); "" otherwise.
std::string OpeningText(double seconds);
constexpr double OpeningShownAfter = 0.3;
// No open running (one that runs is cancelled and waited for), background
// opens off.
void ResetRunTimeOpen();

// The object file dialog; true with the path of an existing file, false when
// the user cancelled.
bool ChooseObjectFile(std::string& path);
// The X key: asks for a raw 512 x 512 texture of 3 bytes per pixel and
// converts its first RawTextureBytes bytes into TextureImage, then repaints
// the window. Cancel changes nothing; a file below RawTextureBytes or one that
// cannot be read shows "Not an RAW 512X512 file or read error." and leaves
// TextureImage as it was.
void LoadRawTexture();

// "Quorvane SSE3 - NAME", NAME the base name of ObjectFilePath.
std::string WindowTitle();
// The stderr line for a file that could not be opened: "quorvane: cannot
// open PATH: REASON" with ObjectLoadProblem's reason.
void ReportLoadFailure(const std::string& path);

}  // namespace quorvane
