#!/usr/bin/env bash
# Two builds of the program against each other: the frame rate of every draw
# mode on the 4,000- and the 64,000-triangle sphere, as bench/frames.sh
# draws them (headless, 1920 x 1080 screen, designed view, rotation running),
# both builds under the same taskset of P processors with --threads P. The
# runs of the two builds take turns, case by case (which goes first changes
# from round to round), and the table gives each build's median, the ratio
# of the medians and the median (lowest to highest) of the rounds' ratios,
# new / base: above 1 the new build is faster.
#
#   bench/ab.sh BASE_BUILD [BUILD]     BUILD defaults to build; a folder
#                                      holding the quorvane program
# Settings from the environment:
#   RUNS=5                 rounds
#   PROCS=2                processors (the first PROCS of CPUS)
#   CPUS=0-14              the processors to choose from (default: those this
#                          shell may use)
#   MODES="0 1 ... 14"   MESHES="4k 64k"
#   FRAMES_4K=1500 FRAMES_64K=500   frames per run after the mode is reached
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: bench/ab.sh BASE_BUILD [BUILD]" >&2
  exit 2
fi
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
base=$(absolute "$1")/quorvane
new=$(absolute "${2:-$root/build}")/quorvane
runs=${RUNS:-5}
procs=${PROCS:-2}
modes=${MODES:-"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14"}
meshes=${MESHES:-"4k 64k"}
frames_4k=${FRAMES_4K:-1500}
frames_64k=${FRAMES_64K:-500}
for tool in "$base" "$new"; do
  if [ ! -x "$tool" ]; then
    echo "ab.sh: $tool not found" >&2
    exit 2
  fi
done
for mesh in $meshes; do
  case $mesh in 4k | 64k) ;; *) echo "ab.sh: unknown mesh $mesh" >&2; exit 2 ;; esac
done

# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
mapfile -t cpus < <(allowed_cpus "${CPUS:-}")
if [ "$procs" -gt "${#cpus[@]}" ]; then
  echo "ab.sh: $procs processors asked for, ${#cpus[@]} here" >&2
  exit 2
fi
pin=$(IFS=,; echo "${cpus[*]:0:$procs}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/tools/make_sphere/make_sphere.py" 4000 "$work/sphere-4k.asc" >/dev/null
python3 "$root/tools/make_sphere/make_sphere.py" 64000 "$work/sphere-64k.asc" >/dev/null
frames_of() { [ "$1" = 4k ] && echo "$frames_4k" || echo "$frames_64k"; }
for mesh in $meshes; do
  for mode in $modes; do
    presses=$(( ((mode - 9) % 15 + 15) % 15 ))
    {
      for ((i = 0; i < presses; ++i)); do echo "key Space"; done
      echo "wait $(frames_of "$mesh")"
    } > "$work/mode-$mesh-$mode.txt"
  done
done
# One run of a build: its frames per second (the loop after start-up, the
# frames that step the mode included, as in frames.sh).
rate() {
  local program=$1 mesh=$2 mode=$3 presses
  presses=$(( ((mode - 9) % 15 + 15) % 15 ))
  taskset -c "$pin" "$program" --threads "$procs" --headless --no-sleep --design-view --screen 1920x1080 \
          --frames $((presses + $(frames_of "$mesh"))) --stats --events "$work/mode-$mesh-$mode.txt" \
          "$work/sphere-$mesh.asc" | sed -n 's/.* fps: \([0-9.]*\) .*/\1/p'
}

echo "# $(date -u +%Y-%m-%dT%H:%MZ) runs=$runs procs=$procs cpus=$pin load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# base: $base ($(git -C "$(dirname "$base")/.." rev-parse --short HEAD 2>/dev/null || echo '?'))"
echo "# new:  $new ($(git -C "$(dirname "$new")/.." rev-parse --short HEAD 2>/dev/null || echo '?'))"
for ((r = 0; r < runs; ++r)); do
  for mesh in $meshes; do
    for mode in $modes; do
      key=$mesh-$mode
      if (( r % 2 == 0 )); then
        a=$(rate "$base" "$mesh" "$mode"); b=$(rate "$new" "$mesh" "$mode")
      else
        b=$(rate "$new" "$mesh" "$mode"); a=$(rate "$base" "$mesh" "$mode")
      fi
      if [ -z "$a" ] || [ -z "$b" ]; then
        echo "ab.sh: a run of $mesh, mode $mode gave no frame rate; left out" >&2
        continue
      fi
      echo "$a" >> "$work/base-$key"
      echo "$b" >> "$work/new-$key"
      awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0) printf "%.4f\n", b / a }' >> "$work/pairs-$key"
    done
  done
done

printf '%-4s %-5s %10s %10s %8s  %s\n' mode mesh "base fps" "new fps" "ratio" "paired (low - high)"
for mesh in $meshes; do
  for mode in $modes; do
    key=$mesh-$mode
    if [ ! -f "$work/pairs-$key" ]; then
      printf '%-4s %-5s %10s %10s %8s\n' "$mode" "$mesh" - - -
      continue
    fi
    paired=$(sort -g "$work/pairs-$key" | awk '{ v[NR] = $1 }
      END { printf "%.3f (%.3f - %.3f)", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }')
    awk -v mode="$mode" -v mesh="$mesh" -v a="$(median "$work/base-$key")" -v b="$(median "$work/new-$key")" \
        -v paired="$paired" 'BEGIN {
      printf "%-4s %-5s %10.1f %10.1f %8.3f  %s\n", mode, mesh, a, b, (a > 0 ? b / a : 0), paired
    }'
  done
done
