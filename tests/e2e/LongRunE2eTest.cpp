// A long headless session: every object, every draw mode, textures loaded
// over and over, subdivision and saving, for thousands of frames. The
// program's peak memory after many rounds must stay close to its peak after
// one: nothing may pile up from round to round.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"

namespace {

// One round: each of the six "cur object" states in turn, and on each the
// fifteen draw modes, subdivision, saving, three texture loads (a larger
// file, an exact one, one too small), every map and light button, the
// Bezier sets through to "main" again and the edit modes through to "off";
// the modes drawn under the help overlay and the frame rate, and a numbered
// screenshot.
std::string Round(const std::string& dir) {
    std::string s;
    auto key = [&](const char* name) { s += std::string("key ") + name + "\nwait 1\n"; };
    for (int object = 0; object < 6; ++object) {
        key("F2");
        key("H");  // the help overlay and the frame rate over the modes
        key("Z");
        for (int mode = 0; mode < 15; ++mode) key("Space");
        key("H");
        key("Z");
        key("P");
        key("T");
        key("F8");
        for (const char* raw : {"larger.raw", "exact.raw", "short.raw"}) {
            s += "answer " + dir + "/" + raw + "\n";
            key("X");
        }
        for (const char* name : {"F1", "F5", "F6", "F7", "Tab", "U", "D", "F9", "W", "F1", "W"}) key(name);
        for (int set = 0; set < 4; ++set) key("B");
        for (int edit = 0; edit < 4; ++edit) key("V");
    }
    return s;
}

struct Session {
    int ExitCode = -1;
    long PeakKilobytes = 0;  // VmHWM of the program
    std::string Out;
    std::string Err;
};

// Runs quorvane itself (no shell in between, so the child's resource usage
// is the program's own) on the given number of rounds.
Session RunRounds(const std::string& dir, int rounds) {
    std::string script;
    for (int r = 0; r < rounds; ++r) script += Round(dir);
    e2e::WriteFile(dir + "/script.txt", script);
    const std::string object = std::string(QUORVANE_SOURCE_DIR) + "/samples/torus.3ds";
    std::vector<std::string> args = {QUORVANE_BINARY, "--headless", "--screen", "640x400", "--no-sleep", "--stats",
                                     "--events", dir + "/script.txt", object};
    // Under AddressSanitizer freed blocks wait in a quarantine of up to
    // 256 MB before reuse, which would hide real growth behind its own;
    // without it the figures are comparable (other builds ignore the setting).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        if (chdir(dir.c_str()) != 0 || !freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) {
            _exit(127);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Session session;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        session.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        session.PeakKilobytes = usage.ru_maxrss;
    }
    session.Out = e2e::ReadFile(dir + "/out.txt");
    session.Err = e2e::ReadFile(dir + "/err.txt");
    return session;
}

int Lines(const std::string& text, const std::string& line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
    return n;
}

}  // namespace

TEST(LongRunE2e, MemoryStaysFlatOverThousandsOfFrames) {
    const std::string dir = e2e::TempDir();
    e2e::WriteFile(dir + "/exact.raw", std::string(786432, '\x40'));
    e2e::WriteFile(dir + "/larger.raw", std::string(1000000, '\x7F'));
    e2e::WriteFile(dir + "/short.raw", std::string(786431, '\x40'));
    const char* const rawError = "Error: Not an RAW 512X512 file or read error.\n";

    const int rounds = 10;
    const Session one = RunRounds(dir, 1);
    const Session many = RunRounds(dir, rounds);
    for (const Session* s : {&one, &many}) {
        EXPECT_EQ(s->ExitCode, 0) << s->Err;
        EXPECT_NE(s->Out.find("frames: "), std::string::npos) << s->Out;
    }
    // Only the too-small texture is refused, once per object and round; the
    // other lines name the screenshots.
    EXPECT_EQ(Lines(many.Err, rawError), 6 * rounds);
    EXPECT_EQ(Lines(many.Err, "quorvane: saved quorvane-"), 6 * rounds);
    EXPECT_EQ(Lines(many.Err, "\n"), 12 * rounds) << many.Err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/object.asc"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/object.3ds"));

    std::printf("peak resident memory: %ld kB after 1 round, %ld kB after %d rounds (%s)\n", one.PeakKilobytes,
                many.PeakKilobytes, rounds, many.Out.substr(0, many.Out.find('\n')).c_str());
    RecordProperty("PeakKilobytesOneRound", std::to_string(one.PeakKilobytes));
    RecordProperty("PeakKilobytesManyRounds", std::to_string(many.PeakKilobytes));
    EXPECT_LT(many.PeakKilobytes - one.PeakKilobytes, 20 * 1024);
    std::filesystem::remove_all(dir);
}
