// The window back-end's input: SDL events (after an event script's) turned
// into the program's messages, runs of mouse moves and of sizes merged into
// their last, keys to virtual-key codes, dropped files, a window destroyed
// under the program reported once, and the paced loop's wait for events.
#include <algorithm>

#include "platform/SdlBackend.h"

namespace quorvane {

namespace {

// Window pixels to client pixels, rounding towards minus infinity so that
// positions left of or above a scaled window stay outside it.
int16_t ClientCoordinate(int windowCoordinate) {
    int value = windowCoordinate;
    if (Sdl.Scale > 1) {
        value = windowCoordinate >= 0 ? windowCoordinate / Sdl.Scale
                                      : -((-windowCoordinate + Sdl.Scale - 1) / Sdl.Scale);
    }
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// The window's new size as the message of its client area.
bool SizeMessage(int windowWidth, int windowHeight, PlatformMessage& message) {
    message.Kind = MessageKind::Resize;
    message.X = ClientCoordinate(windowWidth);
    message.Y = ClientCoordinate(windowHeight);
    return true;
}

// One SDL event as a message; false for events the program does not see.
bool TranslateEvent(const SDL_Event& event, PlatformMessage& message) {
    message = PlatformMessage{};
    switch (event.type) {
        case SDL_QUIT:
            message.Kind = MessageKind::Destroy;
            return true;
        case SDL_SYSWMEVENT: {
            const XEvent& x = event.syswm.msg->msg.x11.event;
            if (event.syswm.msg->subsystem != SDL_SYSWM_X11 || x.type != DestroyNotify ||
                x.xdestroywindow.window != Sdl.XWindow) {
                return false;
            }
            Sdl.WindowGone = true;
            return false;  // reported once by NextMessage
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                return SizeMessage(event.window.data1, event.window.data2, message);
            }
            if (event.window.event != SDL_WINDOWEVENT_CLOSE) {
                return false;
            }
            message.Kind = MessageKind::Destroy;
            return true;
        case SDL_KEYDOWN:
            // With Alt held Windows sends system keys, which the window
            // procedure never sees.
            if ((event.key.keysym.mod & KMOD_ALT) != 0) {
                if (event.key.keysym.sym == SDLK_RETURN && event.key.repeat == 0) {
                    ToggleFullscreen();
                }
                return false;
            }
            message.Key = VirtualKeyFromSdl(event.key.keysym.scancode, event.key.keysym.sym);
            if (message.Key == 0) {
                return false;
            }
            message.Kind = MessageKind::KeyDown;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (event.button.button == SDL_BUTTON_LEFT) {
                message.Kind = down ? MessageKind::LeftDown : MessageKind::LeftUp;
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                message.Kind = down ? MessageKind::RightDown : MessageKind::RightUp;
            } else if (event.button.button == SDL_BUTTON_MIDDLE) {
                message.Kind = down ? MessageKind::MiddleDown : MessageKind::MiddleUp;
            } else {
                return false;
            }
            message.X = ClientCoordinate(event.button.x);
            message.Y = ClientCoordinate(event.button.y);
            return true;
        }
        case SDL_DROPFILE:
            message.Kind = MessageKind::DropFile;
            return event.drop.file != nullptr;
        case SDL_MOUSEMOTION:
            message.Kind = MessageKind::MouseMove;
            message.X = ClientCoordinate(event.motion.x);
            message.Y = ClientCoordinate(event.motion.y);
            return true;
        case SDL_MOUSEWHEEL: {
            int notches = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                notches = -notches;
            }
            if (notches == 0) {
                return false;
            }
            int x = 0;
            int y = 0;
            SDL_GetMouseState(&x, &y);
            message.Kind = MessageKind::Wheel;
            message.Key = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(notches, -32768, 32767)));
            message.X = ClientCoordinate(x);
            message.Y = ClientCoordinate(y);
            return true;
        }
        default:
            return false;
    }
}

// A window being dragged to a new size reports many sizes in a row: only
// the last is laid out, as with mouse moves.
void MergeLaterSizes(PlatformMessage& message) {
    SDL_Event next;
    PlatformMessage later;
    while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        const bool translated = TranslateEvent(next, later);
        if (translated && later.Kind != MessageKind::Resize) {
            break;
        }
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (translated) {
            message = later;
        }
    }
}

// The close of a window destroyed under the program, once.
bool WindowGoneMessage(PlatformMessage& message) {
    if (!Sdl.WindowGone || Sdl.GoneReported) {
        return false;
    }
    Sdl.GoneReported = true;
    message = PlatformMessage{};
    message.Kind = MessageKind::Destroy;
    return true;
}

}  // namespace

// Frees what SDL allocated for an event taken from its queue.
void ReleaseEvent(SDL_Event& event) {
    if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file != nullptr) {
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
    }
}

bool NextWindowMessage(PlatformMessage& message) {
    if (WindowGoneMessage(message)) {
        return true;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (!TranslateEvent(event, message)) {
            ReleaseEvent(event);
            continue;
        }
        if (message.Kind == MessageKind::Resize) {
            MergeLaterSizes(message);
        }
        if (message.Kind == MessageKind::DropFile) {
            SetDroppedFile(event.drop.file);
            ReleaseEvent(event);
            return true;
        }
        if (message.Kind == MessageKind::MouseMove) {
            // Windows keeps only the latest position of a run of moves; take
            // the run at once so that drags do not lag a frame per event.
            SDL_Event next;
            PlatformMessage later;
            while (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
                const bool move = next.type == SDL_MOUSEMOTION;
                if (!move && TranslateEvent(next, later)) {
                    break;
                }
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
                ReleaseEvent(next);
                if (move) {
                    message.X = ClientCoordinate(next.motion.x);
                    message.Y = ClientCoordinate(next.motion.y);
                }
            }
        }
        return true;
    }
    return false;
}

bool NextMessage(PlatformMessage& message) {
    if (WindowGoneMessage(message)) {
        return true;
    }
    // A script's messages come first; the window's own input is taken in
    // the frames the script leaves free.
    return NextScriptMessage(message) || NextWindowMessage(message);
}

bool WaitInput(int milliseconds) {
    if (Sdl.WindowGone) {
        return true;  // its close is waiting
    }
    // SDL waits on the display connection itself: no processor time passes
    // until an event comes. An uncovered window gets its image again.
    const bool waiting = SDL_WaitEventTimeout(nullptr, milliseconds < 0 ? -1 : milliseconds) == 1;
    if (Sdl.Exposed && Sdl.Shown) {
        Sdl.Exposed = false;
        ShowClientImage(true);
    }
    return waiting;
}

uint16_t VirtualKeyFromSdl(int scancode, int keycode) {
    // The keypad by position: its + and - are the zoom keys, whatever the
    // layout, and the main keyboard's + and - never give their codes.
    switch (scancode) {
        case SDL_SCANCODE_KP_PLUS: return 0x6B;
        case SDL_SCANCODE_KP_MINUS: return 0x6D;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
        case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
        case SDL_SCANCODE_KP_PERIOD: return 0x6E;
        case SDL_SCANCODE_KP_ENTER: return 0x0D;
        case SDL_SCANCODE_KP_0: return 0x60;
        default: break;
    }
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return static_cast<uint16_t>(0x61 + (scancode - SDL_SCANCODE_KP_1));
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return static_cast<uint16_t>(0x70 + (scancode - SDL_SCANCODE_F1));
    }
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        return static_cast<uint16_t>(0x7C + (scancode - SDL_SCANCODE_F13));
    }
    // Letters and digits follow the layout, as Windows' codes do.
    if (keycode >= SDLK_a && keycode <= SDLK_z) {
        return static_cast<uint16_t>('A' + (keycode - SDLK_a));
    }
    if (keycode >= SDLK_0 && keycode <= SDLK_9) {
        return static_cast<uint16_t>(keycode);
    }
    switch (keycode) {
        case SDLK_BACKSPACE: return 0x08;
        case SDLK_TAB: return 0x09;
        case SDLK_RETURN: return 0x0D;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return 0x10;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return 0x11;
        case SDLK_PAUSE: return 0x13;
        case SDLK_CAPSLOCK: return 0x14;
        case SDLK_ESCAPE: return 0x1B;
        case SDLK_SPACE: return 0x20;
        case SDLK_PAGEUP: return 0x21;
        case SDLK_PAGEDOWN: return 0x22;
        case SDLK_END: return 0x23;
        case SDLK_HOME: return 0x24;
        case SDLK_LEFT: return 0x25;
        case SDLK_UP: return 0x26;
        case SDLK_RIGHT: return 0x27;
        case SDLK_DOWN: return 0x28;
        case SDLK_PRINTSCREEN: return 0x2C;
        case SDLK_INSERT: return 0x2D;
        case SDLK_DELETE: return 0x2E;
        case SDLK_LGUI: return 0x5B;
        case SDLK_RGUI: return 0x5C;
        case SDLK_APPLICATION: return 0x5D;
        case SDLK_NUMLOCKCLEAR: return 0x90;
        case SDLK_SCROLLLOCK: return 0x91;
        case SDLK_SEMICOLON: return 0xBA;
        case SDLK_PLUS:
        case SDLK_EQUALS: return 0xBB;
        case SDLK_COMMA: return 0xBC;
        case SDLK_MINUS: return 0xBD;
        case SDLK_PERIOD: return 0xBE;
        case SDLK_SLASH: return 0xBF;
        case SDLK_BACKQUOTE: return 0xC0;
        case SDLK_LEFTBRACKET: return 0xDB;
        case SDLK_BACKSLASH: return 0xDC;
        case SDLK_RIGHTBRACKET: return 0xDD;
        case SDLK_QUOTE: return 0xDE;
        default: break;
    }
    // Layouts whose letter keys give other characters: Windows still names
    // those keys by the letters of their positions.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return static_cast<uint16_t>('A' + (scancode - SDL_SCANCODE_A));
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return static_cast<uint16_t>('1' + (scancode - SDL_SCANCODE_1));
    }
    if (scancode == SDL_SCANCODE_0) {
        return '0';
    }
    return 0;
}

}  // namespace quorvane
