// The open-file dialogs of the window back-end: GTK in-process, zenity as a
// separate program when GTK cannot open a display.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/PlatformBackend.h"

extern char** environ;

namespace quorvane {

namespace {

// Pause between two rounds of the dialog loop, in milliseconds.
constexpr int DialogPollInterval = 10;

// -1 not tried yet, 0 no display for GTK, 1 ready.
int GtkReady = -1;

struct DialogOutcome {
    bool Done;
    int Response;
};

void OnDialogResponse(GtkNativeDialog*, int response, gpointer data) {
    auto* outcome = static_cast<DialogOutcome*>(data);
    outcome->Done = true;
    outcome->Response = response;
}

bool StartGtk() {
    if (GtkReady < 0) {
        // Without a session bus GTK warns about settings and accessibility it
        // cannot reach; keep the settings in memory and the bridge off.
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            setenv("GSETTINGS_BACKEND", "memory", 0);
            setenv("NO_AT_BRIDGE", "1", 0);
        }
        GtkReady = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    return GtkReady == 1;
}

// Runs what GTK has to do now; bounded, so that a stream of events cannot
// keep the caller from pumping the program's own window.
void RunGtkEvents() {
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

// The patterns of one filter, separated by semicolons as on Windows.
std::vector<std::string> SplitPatterns(const char* patterns) {
    std::vector<std::string> list;
    std::string current;
    for (const char* c = patterns; *c != 0; ++c) {
        if (*c == ';') {
            if (!current.empty()) list.push_back(current);
            current.clear();
        } else {
            current.push_back(*c);
        }
    }
    if (!current.empty()) list.push_back(current);
    return list;
}

std::string ParentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string CaseFreePattern(const std::string& pattern) {
    if (pattern == "*.*") {
        return "*";
    }
    std::string result;
    for (const char c : pattern) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            result += '[';
            result += static_cast<char>(std::tolower(u));
            result += static_cast<char>(std::toupper(u));
            result += ']';
        } else if (std::isdigit(u)) {
            result += '[';
            result += c;
            result += ']';
        } else {
            result += c;
        }
    }
    return result;
}

DialogAnswer ChooseFileGtk(const std::string& startPath, const FileFilter* filters, int filterCount,
                           std::string& path, void (*pump)()) {
    if (!StartGtk()) {
        return DialogAnswer::Unavailable;
    }
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new("Open", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    GtkFileFilter* first = nullptr;
    for (int i = 0; i < filterCount; ++i) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, filters[i].Text);
        for (const std::string& pattern : SplitPatterns(filters[i].Pattern)) {
            gtk_file_filter_add_pattern(filter, CaseFreePattern(pattern).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
        if (first == nullptr) {
            first = filter;
        }
    }
    if (first != nullptr) {
        gtk_file_chooser_set_filter(chooser, first);
    }
    // The first dialog starts in the current folder, later ones in the
    // folder of the last choice, on that file.
    const std::string folder = startPath.empty() ? std::string() : ParentFolder(startPath);
    if (!folder.empty()) {
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    } else {
        char* current = g_get_current_dir();
        gtk_file_chooser_set_current_folder(chooser, current);
        g_free(current);
    }
    if (!startPath.empty() && ReadableFile(startPath)) {
        gtk_file_chooser_set_filename(chooser, startPath.c_str());
    }

    // A loop of our own instead of gtk_native_dialog_run: the program's
    // window has to be pumped too.
    DialogOutcome outcome{false, GTK_RESPONSE_CANCEL};
    g_signal_connect(dialog, "response", G_CALLBACK(OnDialogResponse), &outcome);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    while (!outcome.Done) {
        RunGtkEvents();
        if (outcome.Done) {
            break;
        }
        pump();
        g_usleep(DialogPollInterval * 1000);
    }

    DialogAnswer answer = DialogAnswer::Cancelled;
    if (outcome.Response == GTK_RESPONSE_ACCEPT) {
        char* name = gtk_file_chooser_get_filename(chooser);
        if (name != nullptr) {
            path = name;
            answer = DialogAnswer::Chosen;
            g_free(name);
        }
    }
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(dialog));
    g_object_unref(dialog);
    // Let GTK take the dialog's window off the screen before the caller goes on.
    RunGtkEvents();
    gdk_display_flush(gdk_display_get_default());
    return answer;
}

DialogAnswer ChooseFileZenity(const std::string& startPath, const FileFilter* filters, int filterCount,
                              std::string& path, void (*pump)()) {
    // zenity runs from an argument list, not through a shell, so nothing
    // here needs quoting, the start path included.
    std::vector<std::string> arguments = {"zenity", "--file-selection", "--title=Open"};
    for (int i = 0; i < filterCount; ++i) {
        std::string filter = std::string("--file-filter=") + filters[i].Text + " |";
        for (const std::string& pattern : SplitPatterns(filters[i].Pattern)) {
            filter += " " + CaseFreePattern(pattern);
        }
        arguments.push_back(filter);
    }
    if (!startPath.empty()) {
        arguments.push_back("--filename=" + startPath);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // Its output is the chosen path; its errors tell a missing display from
    // a cancel, which both end it with code 1.
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return DialogAnswer::Unavailable;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return DialogAnswer::Unavailable;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        return DialogAnswer::Unavailable;
    }

    std::string output;
    std::string errors;
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&output, &errors};
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        const int n = poll(streams, 2, DialogPollInterval);
        if (n < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2 && n > 0; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(streams[i].fd, buffer, sizeof(buffer));
            if (got > 0) {
                // Keep what a path needs; a flood of warnings is cut short.
                if (texts[i]->size() < 65536) texts[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(streams[i].fd);  // zenity closed it: it is ending
                streams[i].fd = -1;
            }
        }
        pump();
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0) close(stream.fd);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) {
        return DialogAnswer::Unavailable;
    }
    if (WEXITSTATUS(status) == 1) {
        return errors.find("cannot open display") != std::string::npos ? DialogAnswer::Unavailable
                                                                       : DialogAnswer::Cancelled;
    }
    if (WEXITSTATUS(status) != 0) {
        return DialogAnswer::Unavailable;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    if (output.empty()) {
        return DialogAnswer::Cancelled;
    }
    path = output;
    return DialogAnswer::Chosen;
}

}  // namespace quorvane
