// Opening files while the program runs: another object file dropped on the
// window, the O key's dialog, the R key's reload, the X key's raw texture;
// the object dialog of start-up; and the window title that names the file.
#pragma once
#include <string>

namespace quorvane {

// Reads the file at path (null: the one the object dialog returns) and makes
// it the object now, as "cur object" at "file" builds it, and the file kept
// for that state from then on; no button state changes. A cancelled dialog
// changes nothing. A file that cannot be read or yields no faces shows the
// error box (ShowObjectLoadError: its first line, the file's name and the
// reason), names the file and the reason on stderr and in a notice, and leaves the shown object, the kept file and its path
// exactly as they were. True when the file was opened.
bool OpenObjectAtRunTime(const char* path);
// Opens ObjectFilePath again, taking the file's present contents.
bool ReloadObjectFile();
// "cur object" at "file": builds the object from the kept file again and
// prepares it. When that cannot be made (the readers find no faces, the
// library's reader fails), the shown object stays as it was, and the
// failure is told as for a file that fails to open: the message box, the
// stderr line and the notice. True when the object was built.
bool RebuildObjectFromFile();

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
