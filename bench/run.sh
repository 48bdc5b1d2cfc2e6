#!/usr/bin/env bash
# Runs the benchmarks: the Google Benchmark cases, the whole-program frame
# rates, and the window's frame rates against headless ones.
set -euo pipefail
build=${1:-build}
if [ -x "$build/bench/quorvane_bench" ]; then
  "$build/bench/quorvane_bench" --benchmark_min_time=0.2
fi
bash "$(dirname "$0")/frames.sh" "$build"
if [ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null; then
  bash "$(dirname "$0")/window.sh" "$build"
else
  echo "run.sh: no DISPLAY and no Xvfb: the window's frame rates (window.sh) are skipped"
fi
