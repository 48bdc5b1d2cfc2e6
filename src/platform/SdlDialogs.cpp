// The window back-end's message boxes and file dialogs: the error box (or
// its line on stderr), the choice of file dialog (GTK, zenity, or a word on
// stderr) with the window kept alive while it is open, and the input given
// during a dialog dropped when it closes.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/SdlBackend.h"

namespace quorvane {

namespace {

// Re-presentation interval while a file dialog is open, in milliseconds.
constexpr uint32_t DialogPresentInterval = 33;

// What the window received while a dialog or message box was open is not
// the user's next input: keys, presses, moves, the wheel and dropped files
// go when it closes. Window events stay, and so does the first release of
// each button that was already held when it opened (heldButtons, SDL's
// button mask then), so that a drag begun before it still ends.
void DropInputOfDialog(uint32_t heldButtons) {
    SDL_PumpEvents();
    SDL_Event taken[64];
    std::vector<SDL_Event> kept;
    for (int n; (n = SDL_PeepEvents(taken, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;) {
        for (int i = 0; i < n; ++i) {
            SDL_Event& event = taken[i];
            bool keep = true;
            switch (event.type) {
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                case SDL_TEXTEDITING:
                case SDL_TEXTINPUT:
                case SDL_MOUSEMOTION:
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEWHEEL:
                case SDL_DROPFILE:
                case SDL_DROPTEXT:
                case SDL_DROPBEGIN:
                case SDL_DROPCOMPLETE:
                    keep = false;
                    break;
                case SDL_MOUSEBUTTONUP: {
                    const uint32_t bit = SDL_BUTTON(event.button.button);
                    keep = (heldButtons & bit) != 0;
                    heldButtons &= ~bit;
                    break;
                }
                default:
                    break;
            }
            if (keep) {
                kept.push_back(event);
            } else {
                ReleaseEvent(event);
            }
        }
    }
    if (!kept.empty()) {
        SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// Runs while a file dialog is open: SDL keeps reading the window's events
// (its input is dropped when the dialog closes) and the window is shown
// again now and then, and at once when it was uncovered, so that it keeps
// its last image.
void PumpDuringDialog() {
    SDL_PumpEvents();
    const uint32_t now = SDL_GetTicks();
    if (Sdl.Shown && (Sdl.Exposed || now - Sdl.LastDialogPresent >= DialogPresentInterval)) {
        Sdl.Exposed = false;
        Sdl.LastDialogPresent = now;
        ShowClientImage(true);
    }
}

bool AskForFile(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path) {
    std::string& last = Sdl.LastChoice[kind == FileDialogKind::Object ? 0 : 1];
    for (;;) {
        std::string chosen;
        DialogAnswer answer = ChooseFileGtk(last, filters, filterCount, chosen, PumpDuringDialog);
        KeepXErrorHandler();
        if (answer == DialogAnswer::Unavailable) {
            answer = ChooseFileZenity(last, filters, filterCount, chosen, PumpDuringDialog);
        }
        if (answer == DialogAnswer::Unavailable) {
            std::fprintf(stderr,
                         "quorvane: no file dialog can be shown (GTK has no display and zenity cannot run); "
                         "the object file can be given on the command line\n");
            return false;
        }
        if (answer == DialogAnswer::Cancelled) {
            return false;
        }
        // The next dialog of this kind starts where this one ended, also
        // when the file is refused here.
        last = chosen;
        if (ReadableFile(chosen)) {
            path = chosen;
            return true;
        }
        // The file must exist: ask again.
    }
}

}  // namespace

void MessageBox(const char* text) {
    // The window keeps its latest image while the box is open.
    ShowClientImage(true);
    SDL_Window* owner = Sdl.Shown ? Sdl.Window : nullptr;
    const uint32_t held = SDL_GetMouseState(nullptr, nullptr);
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, owner) != 0) {
        PrintErrorLine(text);
    }
    DropInputOfDialog(held);
}

bool OpenFileDialog(FileDialogKind kind, const FileFilter* filters, int filterCount, std::string& path) {
    // A script that answers this dialog answers it in place of the user.
    std::string answer;
    if (TakeScriptAnswer(answer)) {
        path = answer;
        return !path.empty();
    }
    ShowClientImage(true);
    const uint32_t held = SDL_GetMouseState(nullptr, nullptr);
    const bool chosen = AskForFile(kind, filters, filterCount, path);
    DropInputOfDialog(held);
    return chosen;
}

}  // namespace quorvane
