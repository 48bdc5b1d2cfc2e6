#!/usr/bin/env bash
# Our frame rate against Mesa's llvmpipe drawing the same frames: draw modes
# 1 (flat), 2 (Gouraud) and 5 (textured) of a 4,000- and a 64,000-triangle
# sphere on a 1520 x 1010 screen (render area 1120 x 910), rotation running,
# our program headless and the OpenGL peer (quorvane_llvmpipe_peer) with an
# offscreen framebuffer of the render area's size. Each pair runs under the
# same taskset of P processors, llvmpipe with LP_NUM_THREADS=P and our
# program with --threads P where it has that option; the two take turns run
# by run, over several rounds, and the table gives the median frame rate of
# each and their ratio.
#
#   bench/peer.sh [BUILD]            BUILD defaults to build
# Settings from the environment:
#   RUNS=5                 rounds (one run of each program per case and round)
#   PROCS="2 8 13"         processor counts; those beyond the machine's are left out
#   CPUS=0-14              the processors to take the first P from (default:
#                          those this shell may use)
#   MODES="1 2 5"  MESHES="4k 64k"
#   FRAMES_4K=400 FRAMES_64K=120   frames per run (ours after the mode is reached)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
program=$build/quorvane
peer=$build/bench/quorvane_llvmpipe_peer
runs=${RUNS:-5}
modes=${MODES:-"1 2 5"}
meshes=${MESHES:-"4k 64k"}
frames_4k=${FRAMES_4K:-400}
frames_64k=${FRAMES_64K:-120}
for tool in "$program" "$peer"; do
  if [ ! -x "$tool" ]; then
    echo "peer.sh: $tool not found (build first; the peer needs EGL and OpenGL)" >&2
    exit 2
  fi
done

# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
# The processors to choose from: CPUS, or this shell's affinity.
mapfile -t cpus < <(allowed_cpus "${CPUS:-}")
available=${#cpus[@]}
counts=()
for p in ${PROCS:-2 8 13}; do
  if [ "$p" -ge 1 ] && [ "$p" -le "$available" ]; then counts+=("$p"); fi
done
note=""
if [ "$available" -lt 10 ]; then
  # Too few for the usual set: what the machine has, all of it the last count.
  note="only $available processors here, fewer than 10: counts up to $available"
  case " ${counts[*]:-} " in *" $available "*) ;; *) counts+=("$available") ;; esac
fi
if [ ${#counts[@]} -eq 0 ]; then
  echo "peer.sh: none of the processor counts ${PROCS:-2 8 13} fit the $available processors" >&2
  exit 2
fi
# The first p processors of the list, for taskset.
cpu_list() { local IFS=,; echo "${cpus[*]:0:$1}"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/tools/make_sphere/make_sphere.py" 4000 "$work/sphere-4k.asc" >/dev/null
python3 "$root/tools/make_sphere/make_sphere.py" 64000 "$work/sphere-64k.asc" >/dev/null

# A machine without a usable OpenGL (no Mesa drivers, no EGL device) skips
# the comparison rather than failing the benchmarks.
if ! probe=$("$peer" --frames 1 "$work/sphere-4k.asc" 2>&1); then
  echo "peer.sh: the llvmpipe peer cannot draw here, comparison skipped: $(tail -n 1 <<< "$probe")"
  exit 0
fi
renderer=$(sed -n 's/.* renderer: //p' <<< "$probe")

threads_option=""
ours_threads="with its own band workers (it has no --threads)"
help=$("$program" --help 2>&1 || true)
if [[ $help == *--threads* ]]; then
  threads_option=yes
  ours_threads="with --threads P"
fi

frames_of() { [ "$1" = 4k ] && echo "$frames_4k" || echo "$frames_64k"; }
# Our mode is reached by pressing Space (mode - 9) mod 15 times from the
# start mode 9; each press takes a frame, which --stats counts in.
for mesh in $meshes; do
  case $mesh in 4k | 64k) ;; *) echo "peer.sh: unknown mesh $mesh" >&2; exit 2 ;; esac
  for mode in $modes; do
    case $mode in 1 | 2 | 5) ;; *) echo "peer.sh: the peer draws modes 1, 2 and 5, not $mode" >&2; exit 2 ;; esac
    presses=$(( ((mode - 9) % 15 + 15) % 15 ))
    {
      for ((i = 0; i < presses; ++i)); do echo "key Space"; done
      echo "wait $(frames_of "$mesh")"
    } > "$work/mode-$mesh-$mode.txt"
  done
done

ours() {
  local p=$1 mesh=$2 mode=$3 presses line
  presses=$(( ((mode - 9) % 15 + 15) % 15 ))
  line=$(taskset -c "$(cpu_list "$p")" "$program" ${threads_option:+--threads "$p"} --headless --no-sleep \
         --screen 1520x1010 --frames $((presses + $(frames_of "$mesh"))) --stats --events "$work/mode-$mesh-$mode.txt" \
         "$work/sphere-$mesh.asc")
  sed -n 's/.* fps: \([0-9.]*\) .*/\1/p' <<< "$line"
}
theirs() {
  local p=$1 mesh=$2 mode=$3 line
  line=$(LP_NUM_THREADS=$p taskset -c "$(cpu_list "$p")" "$peer" --mode "$mode" --size 1120x910 \
         --frames "$(frames_of "$mesh")" "$work/sphere-$mesh.asc")
  sed -n 's/.* fps: \([0-9.]*\) .*/\1/p' <<< "$line"
}

echo "# $(date -u +%Y-%m-%dT%H:%MZ) $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')" \
     "runs=$runs frames=$frames_4k/$frames_64k load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# peer: $renderer; ours $ours_threads"
if [ -n "$note" ]; then echo "# $note"; fi

# The rounds go round every case in turn, the two programs of a case one
# after the other (which first changes from round to round), so that a slow
# minute of a shared machine falls on both of them alike.
for ((r = 0; r < runs; ++r)); do
  for p in "${counts[@]}"; do
    for mesh in $meshes; do
      for mode in $modes; do
        key=$p-$mesh-$mode
        if (( r % 2 == 0 )); then
          a=$(ours "$p" "$mesh" "$mode"); b=$(theirs "$p" "$mesh" "$mode")
        else
          b=$(theirs "$p" "$mesh" "$mode"); a=$(ours "$p" "$mesh" "$mode")
        fi
        if [ -z "$a" ] || [ -z "$b" ]; then
          echo "peer.sh: a run of $p processors, $mesh, mode $mode gave no frame rate; left out" >&2
          continue
        fi
        echo "$a" >> "$work/ours-$key"
        echo "$b" >> "$work/theirs-$key"
        awk -v a="$a" -v b="$b" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' >> "$work/pairs-$key"
      done
    done
  done
done

# ratio: our median frame rate over llvmpipe's; by round: the median (lowest
# to highest) of the ratios of the two runs of each round.
printf '%-5s %-5s %-5s %10s %13s %7s  %s\n' procs mesh mode "ours fps" "llvmpipe fps" ratio "by round (low - high)"
for p in "${counts[@]}"; do
  for mesh in $meshes; do
    for mode in $modes; do
      key=$p-$mesh-$mode
      if [ ! -f "$work/pairs-$key" ]; then
        printf '%-5s %-5s %-5s %10s %13s %7s\n' "$p" "$mesh" "$mode" - - -
        continue
      fi
      mine=$(median "$work/ours-$key")
      other=$(median "$work/theirs-$key")
      rounds=$(sort -g "$work/pairs-$key" | awk '{ v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f - %.2f)", m, v[1], v[NR] }')
      awk -v p="$p" -v mesh="$mesh" -v mode="$mode" -v a="$mine" -v b="$other" -v rounds="$rounds" 'BEGIN {
        printf "%-5s %-5s %-5s %10.1f %13.1f %7s  %s\n", p, mesh, mode, a, b, (b > 0 ? sprintf("%.2f", a / b) : "-"), rounds
      }'
    done
  done
done
