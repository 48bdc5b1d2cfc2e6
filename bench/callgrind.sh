#!/usr/bin/env bash
# Instructions per band of every draw mode, counted by valgrind's callgrind:
# a 4,000- and a 64,000-triangle UV sphere drawn headless on a 1920 x 1080
# screen with one band worker (one band a frame). Only what DrawPreparedBands
# runs is counted (the shadow pass, the binning, the fills and the shading);
# two runs of each mode, of F1 and F2 frames after the mode is reached, and
# their difference over F2 - F1 frames leaves out the start-up and the frames
# of the modes passed on the way.
#
#   bench/callgrind.sh [BUILD] > FILE     BUILD defaults to build
# Settings from the environment:
#   MODES="0 1 ... 14"  MESHES="4k 64k"  F1=2 F2=6  JOBS=$(nproc)
#   QUORVANE_NO_AVX2=1 counts the four-pixel loops.
#   ARGS="--design-view"  more options for the program (the designed start
#   zoom, to compare with builds from before the start view fitted the object)
# Prints "mesh mode instructions-per-band", one line each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
program=$build/quorvane
modes=${MODES:-"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14"}
meshes=${MESHES:-"4k 64k"}
f1=${F1:-2}
f2=${F2:-6}
jobs=${JOBS:-$(nproc)}
args=${ARGS:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/tools/make_sphere/make_sphere.py" 4000 "$work/sphere-4k.asc" >/dev/null
python3 "$root/tools/make_sphere/make_sphere.py" 64000 "$work/sphere-64k.asc" >/dev/null
run() {  # mesh mode frames: the instructions counted
  local mesh=$1 mode=$2 frames=$3 presses out
  presses=$(( ((mode - 9) % 15 + 15) % 15 ))
  out=$work/cg-$mesh-$mode-$frames
  for ((i = 0; i < presses; ++i)); do echo "key Space"; done > "$out.txt"
  echo "wait $frames" >> "$out.txt"
  valgrind --tool=callgrind --callgrind-out-file="$out.out" --toggle-collect='quorvane::DrawPreparedBands*' \
    "$program" $args --threads 1 --headless --no-sleep --screen 1920x1080 --frames $((presses + frames)) \
    --events "$out.txt" "$work/sphere-$mesh.asc" >/dev/null 2>&1
  sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$out.out" > "$out.ir"
}
export -f run
export work program args
for mesh in $meshes; do for mode in $modes; do for f in $f1 $f2; do echo "$mesh $mode $f"; done; done; done |
  xargs -P "$jobs" -L 1 bash -c 'run "$@"' _
for mesh in $meshes; do
  for mode in $modes; do
    a=$(cat "$work/cg-$mesh-$mode-$f1.ir") b=$(cat "$work/cg-$mesh-$mode-$f2.ir")
    echo "$mesh $mode $(( (b - a) / (f2 - f1) ))"
  done
done
