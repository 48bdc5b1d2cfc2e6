#!/usr/bin/env bash
# Start to first frame of the program on a UV sphere as binary STL, binary
# PLY and OBJ text, through our readers and through the library's path
# (QUORVANE_ASSIMP_ONLY=1): the median of 5 headless runs of one frame each,
# on the processors given (2 by default), after the in-memory read times of
# quorvane_readers_times.
#   bench/readers.sh [FACES] [CPUS]
#   bench/readers.sh 1000000 0,1
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
faces=${1:-1000000}
cpus=${2:-0,1}
cmake --build build --target quorvane quorvane_readers_times >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
taskset -c "$cpus" build/bench/quorvane_readers_times "$faces" --write "$work"
echo
echo "| file       | reader         | start to first frame, s |"
echo "|------------|----------------|-------------------------|"
for format in stl ply obj; do
  for reader in own assimp; do
    : > "$work/times"
    for run in 1 2 3 4 5; do
      start=$(date +%s.%N)
      if [ "$reader" = assimp ]; then
        QUORVANE_ASSIMP_ONLY=1 taskset -c "$cpus" build/quorvane --headless --frames 1 --screenshot "$work/$format-$reader.png" "$work/sphere.$format" >/dev/null
      else
        taskset -c "$cpus" build/quorvane --headless --frames 1 --screenshot "$work/$format-$reader.png" "$work/sphere.$format" >/dev/null
      fi
      end=$(date +%s.%N)
      echo "$end - $start" | bc >> "$work/times"
    done
    printf "| sphere.%s | %-14s | %23.3f |\n" "$format" "$reader" "$(median "$work/times")"
  done
  cmp -s "$work/$format-own.png" "$work/$format-assimp.png" || echo "  ($format: the two first frames differ)"
done
