#!/usr/bin/env bash
# Runs the benchmarks: the Google Benchmark cases and the whole-program frame rates.
set -euo pipefail
build=${1:-build}
if [ -x "$build/bench/quorvane_bench" ]; then
  "$build/bench/quorvane_bench" --benchmark_min_time=0.2
fi
bash "$(dirname "$0")/frames.sh" "$build"
