// Running a piece of work in a child process of its own, so that a crash, a
// hang or a runaway allocation in it costs only the child: the file readers
// of libraries we do not control run this way.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvane {

// How a child's run ended.
enum class ChildOutcome {
    Answered,     // it ran to its end; the answer holds everything it sent
    NotStarted,   // no pipe or no process could be had
    TimedOut,     // still running when the time was up: killed
    OutOfMemory,  // an allocation failed at the address-space limit
    Crashed,      // ended by a signal (ChildSignal tells which)
    Failed,       // ended with an exit code of its own
    Cancelled,    // the cancel flag was raised while it ran: killed
};

// The work a child does: its answer, the bytes sent back to the parent. Runs
// in the forked copy of the process, so it sees everything the parent had
// at the fork and nothing it changes reaches the parent.
using ChildWork = std::function<std::vector<uint8_t>()>;

// Forks, runs work in the child under a time limit of seconds and an
// address-space limit (ChildAddressAllowance above the size the process has
// at the fork), and collects the answer through a pipe. The child's crash
// signals are reset to their default, so no handler of the parent's runs in
// it. Waits for the child in every case: no zombie is left. When cancel is
// given and becomes true the child is killed within about 20 ms
// (Cancelled). Any thread may call it.
ChildOutcome RunInChild(const ChildWork& work, int seconds, std::vector<uint8_t>& answer,
                        const std::atomic<bool>* cancel = nullptr);

// The signal that ended the last Crashed child.
int ChildSignal();

// How far a child's address space may grow beyond the parent's at the fork:
// half the physical memory, at most 8 GiB.
uint64_t ChildAddressAllowance();

}  // namespace quorvane
