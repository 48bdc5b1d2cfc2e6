#include "base/BandWorkers.h"

#include <pthread.h>
#include <sched.h>
#include <x86intrin.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <system_error>
#include <thread>

namespace quorvane {

namespace {

// The two band workers: created at the first frame that needs them and
// pinned once, then released by every frame and waited for. A frame bumps
// Round to release both; each worker runs the job for its band and counts Busy
// down, the last one waking the frame. Threads that cannot be created leave
// the frame to run both bands itself, one after the other (the bands write
// disjoint rows, so the image is the same).
struct BandWorkerPair {
    std::thread Threads[2];
    bool Started = false;
    bool Failed = false;
    BandJob Job = nullptr;           // written before Round is bumped
    const void* Context = nullptr;
    std::atomic<uint32_t> Round{0};
    std::atomic<uint32_t> Busy{0};
    std::atomic<bool> Stopping{false};

    ~BandWorkerPair() { Stop(); }

    void Stop() {
        Stopping.store(true, std::memory_order_relaxed);
        Round.fetch_add(1, std::memory_order_release);
        Round.notify_all();
        for (std::thread& thread : Threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
};

BandWorkerPair BandWorkers;

// Waits while value holds old: first spinning for up to limit (a frame
// releases its workers several times within a millisecond or two, and a
// sleeping thread takes tens of microseconds to wake), then asleep. The spin
// yields its processor now and then, so that a thread that shares it (the
// main thread between two releases) is not held up.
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

void RunBandWorker(int band) {
    uint32_t seen = 0;
    for (;;) {
        WaitWhile(BandWorkers.Round, seen, WorkerSpin);
        seen = BandWorkers.Round.load(std::memory_order_acquire);
        if (BandWorkers.Stopping.load(std::memory_order_relaxed)) {
            return;
        }
        BandWorkers.Job(BandWorkers.Context, band);
        if (BandWorkers.Busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            BandWorkers.Busy.notify_one();
        }
    }
}

// Pins the worker of band 0 to the first processor the program may run on
// and that of band 1 to the second (with taskset, the first two of its
// list); a failure, or a missing second processor, leaves the thread wherever
// the system puts it.
void PinBandWorker(std::thread& thread, int band) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        return;
    }
    int seen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed) && seen++ == band) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            pthread_setaffinity_np(thread.native_handle(), sizeof(one), &one);
            return;
        }
    }
}

void StartThreads() {
    BandWorkers.Started = true;
    try {
        for (int band = 0; band < 2; ++band) {
            BandWorkers.Threads[band] = std::thread(RunBandWorker, band);
            PinBandWorker(BandWorkers.Threads[band], band);
        }
    } catch (const std::system_error&) {
        BandWorkers.Stop();
        BandWorkers.Failed = true;
    }
}

}  // namespace

void StartBandWorkers(BandJob job, const void* context) {
    if (!BandWorkers.Started) {
        StartThreads();
    }
    if (BandWorkers.Failed) {
        job(context, 0);
        job(context, 1);
        return;
    }
    BandWorkers.Job = job;
    BandWorkers.Context = context;
    BandWorkers.Busy.store(2, std::memory_order_relaxed);
    BandWorkers.Round.fetch_add(1, std::memory_order_release);
    BandWorkers.Round.notify_all();
}

void JoinBandWorkers() {
    for (uint32_t busy = BandWorkers.Busy.load(std::memory_order_acquire); busy != 0;
         busy = BandWorkers.Busy.load(std::memory_order_acquire)) {
        WaitWhile(BandWorkers.Busy, busy, FrameSpin);
    }
}

void RunBandWorkers(BandJob job, const void* context) {
    StartBandWorkers(job, context);
    // Both bands are done before the caller goes on.
    JoinBandWorkers();
}

void RunBandWorkers(void (*body)(int band)) {
    RunBandWorkers([](const void* context, int band) { (*static_cast<void (*const*)(int)>(context))(band); }, &body);
}

}  // namespace quorvane
