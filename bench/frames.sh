#!/usr/bin/env bash
# Whole-program frame rates: a 4,000- and a 64,000-triangle UV sphere drawn
# headless on a 1920 x 1080 screen (render area 1520 x 980) in every draw
# mode, rotation running, several runs each; prints the median frames per
# second of each and the spread (lowest to highest run).
#
#   bench/frames.sh [BUILD]            BUILD defaults to build
# Settings from the environment:
#   RUNS=5               runs per mode and mesh
#   MODES="0 1 ... 14"   the draw modes to measure
#   MESHES="4k 64k"      the spheres to draw
#   FRAMES_4K=1500 FRAMES_64K=500   frames per run after the mode is reached
#   CPUS=4-7             run under taskset -c CPUS (one band worker for each
#                        processor the program may use)
#   THREADS=N            run with --threads N
#   PAIRED=1             a run of mode 2 after each run of another mode, and a
#                        column with the median (and spread) of each pair's
#                        frame-time ratio: steadier on a machine whose speed
#                        drifts from minute to minute
#
# The mode is reached by pressing Space (k - 9) mod 15 times from the start
# mode 9; each press takes a frame, and the frame rate that --stats prints
# covers the whole loop after start-up, those frames included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
program=$build/quorvane
runs=${RUNS:-5}
modes=${MODES:-"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14"}
meshes=${MESHES:-"4k 64k"}
frames_4k=${FRAMES_4K:-1500}
frames_64k=${FRAMES_64K:-500}
pin=()
if [ -n "${CPUS:-}" ]; then
  pin=(taskset -c "$CPUS")
fi
threads=()
if [ -n "${THREADS:-}" ]; then
  threads=(--threads "$THREADS")
fi
if [ ! -x "$program" ]; then
  echo "frames.sh: $program not found (build first)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/tools/make_sphere/make_sphere.py" 4000 "$work/sphere-4k.asc" >/dev/null
python3 "$root/tools/make_sphere/make_sphere.py" 64000 "$work/sphere-64k.asc" >/dev/null

names=("Shadow + spot light" "Flat Shading" "Gouraud Shading" "Spherical Environment Mapping" "Bump Mapping"
       "Texture Maping" "Gouraud Shading and Texture Mapping" "Double Texture Mapping"
       "Bump and Texture Mapping Pararell" "Gouraud Shaded Line" "Flat Shading with Float zBuffer"
       "Textured Line - Env. Mapping" "Textured Line" "Simple line without z coord. interp." "Nodes of object")

echo "# $(date -u +%Y-%m-%dT%H:%MZ) $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')" \
     "runs=$runs ${CPUS:+cpus=$CPUS }${THREADS:+threads=$THREADS }load: $(cut -d' ' -f1-3 /proc/loadavg)"

# The runs go round every mesh and mode in turn, so that a slow minute of a
# shared machine falls on all of them alike rather than on one mode.
for mesh in $meshes; do
  case $mesh in 4k | 64k) ;; *) echo "frames.sh: unknown mesh $mesh" >&2; exit 2 ;; esac
  for mode in $modes; do
    presses=$(( ((mode - 9) % 15 + 15) % 15 ))
    frames=$([ "$mesh" = 4k ] && echo "$frames_4k" || echo "$frames_64k")
    {
      for ((i = 0; i < presses; ++i)); do echo "key Space"; done
      echo "wait $frames"
    } > "$work/mode-$mesh-$mode.txt"
  done
done
# One run of mode on mesh: its frames per second, in the designed view (the
# object at half the render area's height), so that the figures stay
# comparable with those taken before the start view showed objects whole.
rate() {
  local mesh=$1 mode=$2 frames presses line
  frames=$([ "$mesh" = 4k ] && echo "$frames_4k" || echo "$frames_64k")
  presses=$(( ((mode - 9) % 15 + 15) % 15 ))
  line=$("${pin[@]}" "$program" "${threads[@]}" --headless --no-sleep --design-view --screen 1920x1080 --frames $((presses + frames)) \
         --stats --events "$work/mode-$mesh-$mode.txt" "$work/sphere-$mesh.asc")
  sed -n 's/.* fps: \([0-9.]*\) .*/\1/p' <<< "$line"
}
for ((r = 0; r < runs; ++r)); do
  for mesh in $meshes; do
    for mode in $modes; do
      mine=$(rate "$mesh" "$mode")
      echo "$mine" >> "$work/rates-$mesh-$mode"
      # With PAIRED=1 a run of mode 2 follows each run, and the pair's ratio
      # is kept: a slow or fast minute then falls on both of the pair.
      if [ -n "${PAIRED:-}" ] && [ "$mode" != 2 ]; then
        awk -v a="$mine" -v b="$(rate "$mesh" 2)" 'BEGIN { if (a > 0) printf "%.4f\n", b / a }' >> "$work/pairs-$mesh-$mode"
      fi
    done
  done
done

# mode, name, mesh, median, spread, and the median frame time against mode 2's
# on the same mesh (when mode 2 was measured).
printf '%-4s %-37s %-5s %9s  %-22s %-14s %s\n' mode name mesh "fps" "spread (low - high)" "time / mode 2" \
       "${PAIRED:+paired (low - high)}"
for mesh in $meshes; do
  reference=""
  if [ -f "$work/rates-$mesh-2" ]; then
    reference=$(sort -g "$work/rates-$mesh-2" | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  fi
  for mode in $modes; do
    paired=""
    if [ -f "$work/pairs-$mesh-$mode" ]; then
      paired=$(sort -g "$work/pairs-$mesh-$mode" | awk '{ v[NR] = $1 }
        END { printf "%.2f (%.2f - %.2f)", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }')
    fi
    sort -g "$work/rates-$mesh-$mode" | awk -v mode="$mode" -v name="${names[$mode]}" -v mesh="$mesh" -v ref="$reference" \
                                            -v paired="$paired" '
      { v[NR] = $1 }
      END {
        median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        ratio = ref != "" && median > 0 ? sprintf("%.2f", ref / median) : "-"
        printf "%-4s %-37s %-5s %9.1f  %-22s %-14s %s\n", mode, name, mesh, median, sprintf("%.1f - %.1f", v[1], v[NR]),
               ratio, paired
      }'
  done
done
