// The band workers: threads that run one job once per worker at once, for
// the renderer, the edit overlay and presentation. The calling thread is
// worker 0; workers 1 and on are threads of their own.
#pragma once

namespace quorvane {

// A band job: run once for every worker 0 .. BandWorkerCount() - 1, each with
// the same context (what the caller made for this job; read-only while it
// runs, but for what the job shares through atomics).
using BandJob = void (*)(const void* context, int worker);

// The most workers a process runs.
constexpr int MaxBandWorkers = 64;

// How many workers the jobs run on: set by SetBandWorkers, or else the number
// of processors the program may run on (its affinity mask), 1 to
// MaxBandWorkers. QUORVANE_THREADS=N in the environment (read at the first
// call) stands for SetBandWorkers(N) where nothing set the count.
int BandWorkerCount();
// True when the count was chosen (SetBandWorkers with a count, or
// QUORVANE_THREADS), false when it is the number of processors.
bool BandWorkerCountChosen();
// The processors the program may run on (at least 1).
int AllowedProcessorCount();
// Sets the count (held to 1 .. MaxBandWorkers; 0 for the count
// BandWorkerCount takes when nothing set it) and whether each worker is
// pinned to a processor of its own (worker k to the k-th processor the
// program may run on; off by default). Running threads are stopped; the next
// job starts the new ones. Not while a job runs.
void SetBandWorkers(int count, bool pin = false);

// Runs job(context, k) for every worker k and waits for all of them.
void RunBandWorkers(BandJob job, const void* context);
// The same for a job that needs no context.
void RunBandWorkers(void (*body)(int worker));
// RunBandWorkers in two halves, so that the caller can work beside the
// workers: StartBandWorkers releases workers 1 and on (without threads,
// nothing runs yet), JoinBandWorkers runs worker 0's share on the calling
// thread and waits for the rest. Every start is joined before the next start
// or run; context must live until then.
void StartBandWorkers(BandJob job, const void* context);
void JoinBandWorkers();

// The share of worker of count workers in 0 .. total: the worker's slice
// [first, end) of equal slices in order (total x worker / count onwards).
struct WorkerShare {
    unsigned first, end;
};
WorkerShare ShareOf(unsigned total, int worker, int count);

}  // namespace quorvane
