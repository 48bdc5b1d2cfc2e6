// The headless back-end: no display; input and dialog answers come from an
// event script, message boxes go to stderr. The window back-end reads the
// same scripts through the functions at the end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PlatformBackend.h"

namespace quorvane {

namespace {

enum class EntryKind : uint8_t { Message, Wait, Settle, Answer, Screenshot };

struct ScriptEntry {
    EntryKind Kind;
    PlatformMessage Message;
    long Count;        // Wait: frames
    std::string Text;  // Answer: path ("" = cancel); Screenshot: file; a dropped file
};

struct ScriptState {
    std::vector<ScriptEntry> Script;
    bool (*Busy)() = nullptr;  // what a "settle" entry waits out (PlatformSetScriptBusy)
    size_t Next = 0;
    long WaitLeft = 0;
    std::deque<std::string> Answers;  // answers met before their dialog, in order
    bool EndAfterScript = false;
    bool Ended = false;
};

// The headless back-end's state: its screen and the event script.
struct HeadlessState {
    int ScreenWidth = 1920;
    int ScreenHeight = 1080;
    ScriptState Events;
};

HeadlessState Headless;

bool ParseHexKey(const std::string& text, uint16_t& key) {
    if (text.size() < 3 || text.size() > 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
    if (*end != 0 || value == 0 || value > 0xFF) {
        return false;
    }
    key = static_cast<uint16_t>(value);
    return true;
}

// The key names of the script language and their virtual-key codes.
bool KeyByName(const std::string& name, uint16_t& key) {
    static const struct {
        const char* Name;
        uint16_t Code;
    } names[] = {{"Space", 0x20}, {"Tab", 0x09},   {"Esc", 0x1B},    {"Up", 0x26},
                 {"Home", 0x24},  {"KP_Add", 0x6B}, {"KP_Subtract", 0x6D}};
    for (const auto& entry : names) {
        if (name == entry.Name) {
            key = entry.Code;
            return true;
        }
    }
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12 && std::to_string(n) == name.substr(1)) {
            key = static_cast<uint16_t>(0x70 + n - 1);
            return true;
        }
    }
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
        key = static_cast<uint16_t>(name[0]);
        return true;
    }
    return ParseHexKey(name, key);
}

bool ParseCoordinate(const std::string& text, int16_t& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < -32768 || v > 32767) {
        return false;
    }
    value = static_cast<int16_t>(v);
    return true;
}

// A word of the script as it may be shown in a message: at most 24
// characters, control and non-ASCII bytes as '?', so that a binary file given
// as the script still gives one short readable line.
std::string Printable(const std::string& word) {
    std::string shown = word.substr(0, 24);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            c = '?';
        }
    }
    return word.size() > shown.size() ? shown + "..." : shown;
}

// "resize W H": the window resized to the client area of a W x H screen
// (the numbers --screen takes; the client area is 30 rows taller). Sizes
// below the smallest layout are allowed here: the program keeps to it.
bool ParseResize(const std::vector<std::string>& w, PlatformMessage& message, std::string& reason) {
    int16_t width = 0;
    int16_t height = 0;
    if (w.size() != 3 || !ParseCoordinate(w[1], width) || !ParseCoordinate(w[2], height) || width < 0 ||
        height < 0 || width > 16384 || height > 16384) {
        reason = "resize needs a width and a height from 0 to 16384";
        return false;
    }
    message.Kind = MessageKind::Resize;
    message.X = width;
    message.Y = static_cast<int16_t>(height + 30);
    return true;
}

// One script line; false with a reason for a bad line.
bool ParseLine(const std::string& raw, ScriptEntry& entry, bool& empty, std::string& reason) {
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) {
        w.push_back(word);
    }
    empty = w.empty();
    if (empty) {
        return true;
    }
    entry = ScriptEntry{EntryKind::Message, PlatformMessage{}, 0, {}};
    const std::string& verb = w[0];
    auto mouse = [&](MessageKind kind) {
        if (w.size() != 3 || !ParseCoordinate(w[1], entry.Message.X) || !ParseCoordinate(w[2], entry.Message.Y)) {
            reason = verb + " needs two coordinates from -32768 to 32767";
            return false;
        }
        entry.Message.Kind = kind;
        return true;
    };
    if (verb == "key") {
        if (w.size() != 2 || !KeyByName(w[1], entry.Message.Key)) {
            reason = "unknown key";
            return false;
        }
        entry.Message.Kind = MessageKind::KeyDown;
        return true;
    }
    if (verb == "ldown") return mouse(MessageKind::LeftDown);
    if (verb == "lup") return mouse(MessageKind::LeftUp);
    if (verb == "rdown") return mouse(MessageKind::RightDown);
    if (verb == "rup") return mouse(MessageKind::RightUp);
    if (verb == "mdown") return mouse(MessageKind::MiddleDown);
    if (verb == "mup") return mouse(MessageKind::MiddleUp);
    if (verb == "move") return mouse(MessageKind::MouseMove);
    if (verb == "wheel") {
        int16_t notches = 0;
        if (w.size() != 4 || !ParseCoordinate(w[1], notches) || notches == 0 || !ParseCoordinate(w[2], entry.Message.X) ||
            !ParseCoordinate(w[3], entry.Message.Y)) {
            reason = "wheel needs a non-zero number of notches and two coordinates";
            return false;
        }
        entry.Message.Kind = MessageKind::Wheel;
        entry.Message.Key = static_cast<uint16_t>(notches);
        return true;
    }
    if (verb == "resize") {
        return ParseResize(w, entry.Message, reason);
    }
    if (verb == "close") {
        if (w.size() != 1) {
            reason = "close takes nothing";
            return false;
        }
        entry.Message.Kind = MessageKind::Destroy;
        return true;
    }
    if (verb == "settle") {
        if (w.size() != 1) {
            reason = "settle takes nothing";
            return false;
        }
        entry.Kind = EntryKind::Settle;
        return true;
    }
    if (verb == "wait") {
        char* end = nullptr;
        errno = 0;
        const long n = w.size() == 2 ? std::strtol(w[1].c_str(), &end, 10) : -1;
        if (w.size() != 2 || errno != 0 || *end != 0 || n < 0 || n > 100000000L) {
            reason = "wait needs a frame count from 0 to 100000000";
            return false;
        }
        entry.Kind = EntryKind::Wait;
        entry.Count = n;
        return true;
    }
    if (verb == "answer" || verb == "screenshot" || verb == "drop") {
        // The rest of the line is the path, so paths may hold blanks.
        const size_t start = line.find_first_not_of(" \t", line.find(verb) + verb.size());
        const size_t end = line.find_last_not_of(" \t\r");
        if (start == std::string::npos) {
            reason = verb + " needs a path";
            return false;
        }
        entry.Text = line.substr(start, end - start + 1);
        entry.Kind = verb == "answer" ? EntryKind::Answer : verb == "drop" ? EntryKind::Message : EntryKind::Screenshot;
        if (verb == "drop") {
            entry.Message.Kind = MessageKind::DropFile;
        }
        if (entry.Kind == EntryKind::Answer && entry.Text == "cancel") {
            entry.Text.clear();
        }
        return true;
    }
    reason = "unknown entry '" + Printable(verb) + "'";
    return false;
}

// Without an object file the start-up dialog needs an answer from the
// script; a run that cannot have one is refused before it starts.
bool ScriptCanAnswer(const PlatformOptions& options) {
    if (!options.AnswerNeeded) {
        return true;
    }
    for (const ScriptEntry& entry : Headless.Events.Script) {
        if (entry.Kind == EntryKind::Answer) {
            return true;
        }
    }
    std::fprintf(stderr, "quorvane: --headless needs FILE or an \"answer\" line in the event script\n");
    return false;
}

bool Start(const PlatformOptions& options) {
    Headless = HeadlessState{};
    if (options.ScreenWidth > 0) {
        Headless.ScreenWidth = options.ScreenWidth;
        Headless.ScreenHeight = options.ScreenHeight;
    }
    return LoadEventScript(options.EventScript, options.EndAfterScript) && ScriptCanAnswer(options);
}

void Stop() {}

void ScreenSize(int& width, int& height) {
    width = Headless.ScreenWidth;
    height = Headless.ScreenHeight;
}

bool CreateWindow(int, int) { return true; }
void ShowWindow() {}
void Flush() {}

bool NextMessage(PlatformMessage& message) { return NextScriptMessage(message); }

void MessageBox(const char* text) { PrintErrorLine(text); }

void SetTitle(const char*) {}

bool OpenFileDialog(FileDialogKind, const FileFilter*, int, std::string& path) {
    std::string answer;
    if (!TakeScriptAnswer(answer)) {
        return false;
    }
    path = answer;
    return !path.empty();
}

// Takes the script entries that act without a frame; stops at a message or a wait.
void RunImmediateEntries() {
    while (Headless.Events.Next < Headless.Events.Script.size()) {
        const ScriptEntry& entry = Headless.Events.Script[Headless.Events.Next];
        if (entry.Kind == EntryKind::Answer) {
            Headless.Events.Answers.push_back(entry.Text);
        } else if (entry.Kind == EntryKind::Screenshot) {
            std::string reason;
            if (!PlatformSaveScreenshot(entry.Text.c_str(), &reason)) {
                std::fprintf(stderr, "quorvane: could not write the screenshot %s: %s\n", entry.Text.c_str(),
                             reason.c_str());
            }
        } else {
            return;
        }
        ++Headless.Events.Next;
    }
}

// Headless runs keep the frame-by-frame loop: none of the paced loop's
// services has anything to do.
bool NoWindowMessage(PlatformMessage&) { return false; }
bool NoInput(int) { return false; }
double Unpaced() { return 0.0; }
void NothingToShow() {}

const PlatformBackend Backend = {Start,          Stop,       ScreenSize,      CreateWindow,
                                 ShowWindow,     Flush,      NextMessage,     MessageBox,
                                 OpenFileDialog, SetTitle,   NoWindowMessage, NoInput,
                                 Unpaced,        NothingToShow};

}  // namespace

const PlatformBackend& HeadlessBackend() { return Backend; }

bool ScriptEntriesLeft() { return Headless.Events.WaitLeft > 0 || Headless.Events.Next < Headless.Events.Script.size(); }

bool LoadEventScript(const std::string& path, bool endAfterScript) {
    Headless.Events = ScriptState{};
    if (path.empty()) {
        return true;
    }
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "quorvane: cannot read the event script %s\n", path.c_str());
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        ScriptEntry entry;
        bool empty = false;
        std::string reason;
        if (!ParseLine(line, entry, empty, reason)) {
            std::fprintf(stderr, "quorvane: %s line %d: %s\n", path.c_str(), number, reason.c_str());
            return false;
        }
        if (!empty) {
            Headless.Events.Script.push_back(entry);
        }
    }
    if (file.bad()) {
        // A directory opens like a file but cannot be read.
        std::fprintf(stderr, "quorvane: cannot read the event script %s\n", path.c_str());
        return false;
    }
    Headless.Events.EndAfterScript = endAfterScript;
    return true;
}

bool NextScriptMessage(PlatformMessage& message) {
    if (Headless.Events.WaitLeft > 0) {
        --Headless.Events.WaitLeft;
        return false;
    }
    RunImmediateEntries();
    while (Headless.Events.Next < Headless.Events.Script.size()) {
        const ScriptEntry& entry = Headless.Events.Script[Headless.Events.Next++];
        if (entry.Kind == EntryKind::Settle) {
            if (Headless.Events.Busy != nullptr && Headless.Events.Busy()) {
                --Headless.Events.Next;  // again next frame
                return false;
            }
            RunImmediateEntries();
            continue;
        }
        if (entry.Kind == EntryKind::Wait) {
            if (entry.Count == 0) {
                RunImmediateEntries();
                continue;
            }
            Headless.Events.WaitLeft = entry.Count - 1;
            return false;
        }
        message = entry.Message;
        if (message.Kind == MessageKind::DropFile) {
            SetDroppedFile(entry.Text);
        }
        return true;
    }
    if (Headless.Events.EndAfterScript && !Headless.Events.Ended) {
        // A script run without --frames ends with its script.
        Headless.Events.Ended = true;
        PlatformPostQuit(0);
    }
    return false;
}

void PlatformSetScriptBusy(bool (*busy)()) { Headless.Events.Busy = busy; }

bool TakeScriptAnswer(std::string& answer) {
    if (Headless.Events.Answers.empty()) {
        RunImmediateEntries();
    }
    if (Headless.Events.Answers.empty()) {
        return false;
    }
    answer = Headless.Events.Answers.front();
    Headless.Events.Answers.pop_front();
    return true;
}

}  // namespace quorvane
