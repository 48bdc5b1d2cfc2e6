#!/usr/bin/env bash
# Runs the benchmarks: the Google Benchmark cases, the whole-program frame
# rates, the band workers' scaling, the window's frame rates against headless
# ones, and our rates against Mesa's llvmpipe where the OpenGL peer was built.
set -euo pipefail
build=${1:-build}
here=$(dirname "$0")
if [ -x "$build/bench/quorvane_bench" ]; then
  "$build/bench/quorvane_bench" --benchmark_min_time=0.2
fi
bash "$here/frames.sh" "$build"
bash "$here/threads.sh" "$build"
if [ -x "$build/bench/quorvane_llvmpipe_peer" ]; then
  bash "$here/peer.sh" "$build"
else
  echo "run.sh: the llvmpipe comparison skipped: quorvane_llvmpipe_peer was not built (no EGL or OpenGL)"
fi
if [ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null; then
  bash "$here/window.sh" "$build"
else
  echo "run.sh: no DISPLAY and no Xvfb: the window's frame rates (window.sh) are skipped"
fi
