#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>

namespace quorvane {

namespace {

// Exit codes of the child's own; a crash is told by its signal instead.
constexpr int ExitOutOfMemory = 86;
constexpr int ExitWriteFailed = 3;
constexpr int ExitThrew = 4;

constexpr uint64_t AllowanceCap = uint64_t{8} << 30;

std::atomic<int> LastSignal{0};

[[noreturn]] void LeaveOutOfMemory() { _exit(ExitOutOfMemory); }

// The size of this process's address space now, in bytes; 0 when it cannot
// be had.
uint64_t AddressSpaceSize() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long long pages = 0;
    const int read = std::fscanf(statm, "%llu", &pages);
    std::fclose(statm);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return read == 1 && pageSize > 0 ? pages * static_cast<uint64_t>(pageSize) : 0;
}

// The child's limits: what the process had mapped at the fork plus the
// allowance. An address-space limit (not a resident one) is what a failed
// allocation reports at once, before the pages are touched.
void LimitAddressSpace(uint64_t limit) {
    rlimit current{};
    if (getrlimit(RLIMIT_AS, &current) != 0) {
        return;
    }
    rlimit lowered = current;
    if (current.rlim_max == RLIM_INFINITY || limit < current.rlim_max) {
        lowered.rlim_cur = static_cast<rlim_t>(limit);
    }
    if (current.rlim_cur == RLIM_INFINITY || lowered.rlim_cur < current.rlim_cur) {
        setrlimit(RLIMIT_AS, &lowered);
    }
}

[[noreturn]] void RunChildSide(const ChildWork& work, int out, uint64_t limit) {
    // A crash ends the child quietly: no handler of the program's (or of a
    // test tool's) runs in it.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    LimitAddressSpace(limit);
    // Every failed allocation ends the child at once, also one inside a
    // library that would catch the exception and report something else.
    std::set_new_handler(LeaveOutOfMemory);
    std::vector<uint8_t> answer;
    try {
        answer = work();
    } catch (const std::bad_alloc&) {
        _exit(ExitOutOfMemory);
    } catch (...) {
        _exit(ExitThrew);
    }
    size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = write(out, answer.data() + sent, answer.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(ExitWriteFailed);
        sent += static_cast<size_t>(n);
    }
    _exit(0);
}

// How often a wait for the child looks at the cancel flag.
constexpr long CancelPollMilliseconds = 20;

enum class Collected { Done, TimedOut, Cancelled };

// Everything the child writes until it closes the pipe, or TimedOut when the
// time is up first, Cancelled when cancel was raised.
Collected Collect(int in, int seconds, std::vector<uint8_t>& bytes, const std::atomic<bool>* cancel) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<uint8_t> block(65536);
    for (;;) {
        if (cancel != nullptr && cancel->load()) return Collected::Cancelled;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Collected::TimedOut;
        const long wait = cancel != nullptr ? std::min<long>(left.count(), CancelPollMilliseconds) : left.count();
        pollfd p{in, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(wait));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;
        if (ready < 0) return Collected::Done;  // nothing more to wait for
        const ssize_t n = read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Collected::Done;  // closed: the child is done or gone
        bytes.insert(bytes.end(), block.data(), block.data() + n);
    }
}

}  // namespace

uint64_t ChildAddressAllowance() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return AllowanceCap;
    }
    return std::min(AllowanceCap, static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 2);
}

int ChildSignal() { return LastSignal; }

ChildOutcome RunInChild(const ChildWork& work, int seconds, std::vector<uint8_t>& answer, const std::atomic<bool>* cancel) {
    answer.clear();
    // Measured before the fork: the child starts with the same mappings.
    const uint64_t limit = AddressSpaceSize() + ChildAddressAllowance();
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return ChildOutcome::NotStarted;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return ChildOutcome::NotStarted;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        RunChildSide(work, pipeEnds[1], limit);
    }
    close(pipeEnds[1]);
    const Collected collected = Collect(pipeEnds[0], seconds, answer, cancel);
    close(pipeEnds[0]);
    if (collected != Collected::Done) {
        kill(child, SIGKILL);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (collected == Collected::TimedOut) {
        return ChildOutcome::TimedOut;
    }
    if (collected == Collected::Cancelled) {
        answer.clear();
        return ChildOutcome::Cancelled;
    }
    if (WIFSIGNALED(status)) {
        LastSignal = WTERMSIG(status);
        return ChildOutcome::Crashed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == ExitOutOfMemory) {
        return ChildOutcome::OutOfMemory;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return ChildOutcome::Failed;
    }
    return ChildOutcome::Answered;
}

}  // namespace quorvane
