// The two band workers: threads that run one job for band 0 and band 1 at
// once, for the renderer, the edit overlay and presentation.
#pragma once

namespace quorvane {

// A band job: run once for band 0 and once for band 1, each with the same
// context (what the caller made for this job; read-only while it runs).
using BandJob = void (*)(const void* context, int band);

// Runs job(context, 0) and job(context, 1) on the two workers and waits for
// both.
void RunBandWorkers(BandJob job, const void* context);
// The same for a job that needs no context.
void RunBandWorkers(void (*body)(int band));
// RunBandWorkers in two halves, so that the caller can work beside the
// workers: StartBandWorkers releases them (without threads it runs both
// bands itself, there and then), JoinBandWorkers waits for both. Every start
// is joined before the next start or run; context must live until then.
void StartBandWorkers(BandJob job, const void* context);
void JoinBandWorkers();

}  // namespace quorvane
