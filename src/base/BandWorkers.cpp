#include "base/BandWorkers.h"

#include <pthread.h>
#include <sched.h>
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvane {

namespace {

// The workers 1 .. Count - 1: created at the first job that needs them, then
// released by every job and waited for. A job bumps Round to release them;
// each runs its share and counts Busy down, the last one waking the caller,
// who has run worker 0's share meanwhile. Threads that cannot be created
// leave the caller to run every share itself, one after the other (the
// shares write disjoint parts, so the result is the same).
struct BandWorkerSet {
    int Count = 0;  // 0 until decided
    bool Chosen = false;  // set by SetBandWorkers or QUORVANE_THREADS, not by the processors
    bool Pin = false;
    std::vector<std::thread> Threads;
    bool Started = false;
    bool Failed = false;
    bool Joined = true;  // no start waits for its join
    BandJob Job = nullptr;  // written before Round is bumped
    const void* Context = nullptr;
    std::atomic<uint32_t> Round{0};
    std::atomic<uint32_t> Busy{0};
    std::atomic<bool> Stopping{false};

    ~BandWorkerSet() { Stop(); }

    void Stop() {
        Stopping.store(true, std::memory_order_relaxed);
        Round.fetch_add(1, std::memory_order_release);
        Round.notify_all();
        for (std::thread& thread : Threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        Threads.clear();
        Stopping.store(false, std::memory_order_relaxed);
        Started = false;
        Failed = false;
    }
};

BandWorkerSet Workers;

// Waits while value holds old: first spinning for up to limit (a frame
// releases its workers several times within a millisecond or two, and a
// sleeping thread takes tens of microseconds to wake), then asleep. The spin
// yields its processor now and then, so that a thread that shares it is not
// held up.
void WaitWhile(const std::atomic<uint32_t>& value, uint32_t old, std::chrono::microseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (int spin = 1; value.load(std::memory_order_acquire) == old; ++spin) {
        if (spin % 32 != 0) {
            _mm_pause();
            continue;
        }
        if (std::chrono::steady_clock::now() >= until) {
            value.wait(old, std::memory_order_acquire);
        } else {
            sched_yield();
        }
    }
}

constexpr std::chrono::microseconds WorkerSpin{300};
constexpr std::chrono::microseconds FrameSpin{300};

void RunWorker(int worker, uint32_t seen) {
    for (;;) {
        WaitWhile(Workers.Round, seen, WorkerSpin);
        seen = Workers.Round.load(std::memory_order_acquire);
        if (Workers.Stopping.load(std::memory_order_relaxed)) {
            return;
        }
        Workers.Job(Workers.Context, worker);
        if (Workers.Busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            Workers.Busy.notify_one();
        }
    }
}

// The processors the program may run on, in order (none when unknown).
std::vector<int> AllowedProcessors() {
    std::vector<int> cpus;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                cpus.push_back(cpu);
            }
        }
    }
    return cpus;
}

void PinThread(pthread_t thread, int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(thread, sizeof(one), &one);
}

void DecideCount() {
    if (Workers.Count != 0) {
        return;
    }
    const char* text = std::getenv("QUORVANE_THREADS");
    long count = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    Workers.Chosen = count > 0;
    if (count <= 0) {
        count = AllowedProcessorCount();
    }
    Workers.Count = static_cast<int>(std::clamp(count, 1L, static_cast<long>(MaxBandWorkers)));
}

void StartThreads() {
    DecideCount();
    Workers.Started = true;
    // The processors are read before any pinning narrows this thread's mask.
    const std::vector<int> cpus = Workers.Pin ? AllowedProcessors() : std::vector<int>{};
    const uint32_t round = Workers.Round.load(std::memory_order_relaxed);
    try {
        Workers.Threads.reserve(static_cast<size_t>(Workers.Count - 1));
        for (int worker = 1; worker < Workers.Count; ++worker) {
            Workers.Threads.emplace_back(RunWorker, worker, round);
            if (static_cast<size_t>(worker) < cpus.size()) {
                PinThread(Workers.Threads.back().native_handle(), cpus[static_cast<size_t>(worker)]);
            }
        }
    } catch (const std::system_error&) {
        Workers.Stop();
        Workers.Started = true;
        Workers.Failed = true;
        return;
    }
    if (!cpus.empty()) {
        PinThread(pthread_self(), cpus[0]);
    }
}

}  // namespace

int AllowedProcessorCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        return std::max(CPU_COUNT(&allowed), 1);
    }
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

int BandWorkerCount() {
    DecideCount();
    return Workers.Count;
}

bool BandWorkerCountChosen() {
    DecideCount();
    return Workers.Chosen;
}

void SetBandWorkers(int count, bool pin) {
    Workers.Stop();
    Workers.Count = count <= 0 ? 0 : std::clamp(count, 1, MaxBandWorkers);
    Workers.Chosen = count > 0;
    Workers.Pin = pin;
}

WorkerShare ShareOf(unsigned total, int worker, int count) {
    const auto at = [&](int k) { return static_cast<unsigned>(uint64_t{total} * static_cast<unsigned>(k) / static_cast<unsigned>(count)); };
    return WorkerShare{at(worker), at(worker + 1)};
}

void StartBandWorkers(BandJob job, const void* context) {
    if (!Workers.Started) {
        StartThreads();
    }
    Workers.Job = job;
    Workers.Context = context;
    Workers.Joined = false;
    if (Workers.Failed || Workers.Count == 1) {
        return;
    }
    Workers.Busy.store(static_cast<uint32_t>(Workers.Count - 1), std::memory_order_relaxed);
    Workers.Round.fetch_add(1, std::memory_order_release);
    Workers.Round.notify_all();
}

void JoinBandWorkers() {
    if (Workers.Joined) {
        return;
    }
    Workers.Joined = true;
    Workers.Job(Workers.Context, 0);
    if (Workers.Failed) {
        for (int worker = 1; worker < Workers.Count; ++worker) {
            Workers.Job(Workers.Context, worker);
        }
        return;
    }
    for (uint32_t busy = Workers.Busy.load(std::memory_order_acquire); busy != 0;
         busy = Workers.Busy.load(std::memory_order_acquire)) {
        WaitWhile(Workers.Busy, busy, FrameSpin);
    }
}

void RunBandWorkers(BandJob job, const void* context) {
    StartBandWorkers(job, context);
    // Every share is done before the caller goes on.
    JoinBandWorkers();
}

void RunBandWorkers(void (*body)(int worker)) {
    RunBandWorkers([](const void* context, int worker) { (*static_cast<void (*const*)(int)>(context))(worker); },
                   &body);
}

}  // namespace quorvane
