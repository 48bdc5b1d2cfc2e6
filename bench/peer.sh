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
# The large spheres, 1, 4 and 16 million triangles, are files of BIG_FORMAT
# that both programs read with the program's own loader. Their runs are
# short, and the frames that step our draw mode there (modes 9 to mode - 1)
# would weigh on them: our rate is taken from two runs, one of the steps and
# the frames and one of the steps alone, as frames / (time of the first -
# time of the second), each time frames / fps of --stats.
#
#   bench/peer.sh [BUILD]            BUILD defaults to build
# Settings from the environment:
#   RUNS=5                 rounds (one run of each program per case and round)
#   PROCS="2 8 13"         processor counts; those beyond the machine's are left out
#   CPUS=0-14              the processors to take the first P from (default:
#                          those this shell may use)
#   MODES="1 2 5"
#   MESHES="4k 64k"        any of 4k, 64k, 1m, 4m and 16m (triangles)
#   FRAMES_4K=400 FRAMES_64K=120   frames per run (ours after the mode is reached)
#   FRAMES_1M=30 FRAMES_4M=10 FRAMES_16M=5
#   BIG_FORMAT=ply         the file format of the 1m, 4m and 16m spheres: ply or
#                          stl (binary), obj or asc; the 4k and 64k ones are ASC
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
frames_1m=${FRAMES_1M:-30}
frames_4m=${FRAMES_4M:-10}
frames_16m=${FRAMES_16M:-5}
big_format=${BIG_FORMAT:-ply}
case $big_format in ply | stl | obj | asc) ;; *) echo "peer.sh: BIG_FORMAT is ply, stl, obj or asc, not $big_format" >&2; exit 2 ;; esac
for mesh in $meshes; do
  case $mesh in 4k | 64k | 1m | 4m | 16m) ;; *) echo "peer.sh: unknown mesh $mesh" >&2; exit 2 ;; esac
done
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
# The triangles of each sphere, and its file.
faces_of() { case $1 in 4k) echo 4000 ;; 64k) echo 64000 ;; 1m) echo 1000000 ;; 4m) echo 4000000 ;; 16m) echo 16000000 ;; esac; }
big() { case $1 in 4k | 64k) return 1 ;; esac; }
file_of() { if big "$1"; then echo "$work/sphere-$1.$big_format"; else echo "$work/sphere-$1.asc"; fi; }
for mesh in 4k $meshes; do
  if [ ! -f "$(file_of "$mesh")" ]; then
    python3 "$root/tools/make_sphere/make_sphere.py" --format "$(file_of "$mesh" | sed 's/.*\.//')" "$(faces_of "$mesh")" \
            "$(file_of "$mesh")" >/dev/null
  fi
done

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

frames_of() {
  case $1 in 4k) echo "$frames_4k" ;; 64k) echo "$frames_64k" ;; 1m) echo "$frames_1m" ;; 4m) echo "$frames_4m" ;;
             16m) echo "$frames_16m" ;; esac
}
# Our mode is reached by pressing Space (mode - 9) mod 15 times from the
# start mode 9; each press takes a frame, which --stats counts in.
for mesh in $meshes; do
  for mode in $modes; do
    case $mode in 1 | 2 | 5) ;; *) echo "peer.sh: the peer draws modes 1, 2 and 5, not $mode" >&2; exit 2 ;; esac
    presses=$(( ((mode - 9) % 15 + 15) % 15 ))
    {
      for ((i = 0; i < presses; ++i)); do echo "key Space"; done
      echo "wait $(frames_of "$mesh")"
    } > "$work/mode-$mesh-$mode.txt"
    for ((i = 0; i < presses; ++i)); do echo "key Space"; done > "$work/steps-$mode.txt"
  done
done

# One run of ours: the "frames fps" of --stats, with the events and frames given.
run_ours() {
  local p=$1 mesh=$2 events=$3 frames=$4
  taskset -c "$(cpu_list "$p")" "$program" ${threads_option:+--threads "$p"} --headless --no-sleep \
          --screen 1520x1010 --frames "$frames" --stats --events "$events" "$(file_of "$mesh")" |
    sed -n 's/^frames: \([0-9]*\) fps: \([0-9.]*\) .*/\1 \2/p'
}
ours() {
  local p=$1 mesh=$2 mode=$3 presses frames all steps
  presses=$(( ((mode - 9) % 15 + 15) % 15 ))
  frames=$(frames_of "$mesh")
  all=$(run_ours "$p" "$mesh" "$work/mode-$mesh-$mode.txt" $((presses + frames)))
  if ! big "$mesh"; then
    echo "${all#* }"
    return
  fi
  if [ -z "$all" ]; then return; fi
  steps="0 1"
  if [ "$presses" -gt 0 ]; then
    steps=$(run_ours "$p" "$mesh" "$work/steps-$mode.txt" "$presses")
    if [ -z "$steps" ]; then return; fi
  fi
  awk -v all="$all" -v steps="$steps" -v frames="$frames" 'BEGIN {
    split(all, a, " "); split(steps, s, " ")
    if (a[2] > 0 && s[2] > 0) { t = a[1] / a[2] - s[1] / s[2]; if (t > 0) printf "%.2f\n", frames / t }
  }'
}
theirs() {
  local p=$1 mesh=$2 mode=$3 line
  line=$(LP_NUM_THREADS=$p taskset -c "$(cpu_list "$p")" "$peer" --mode "$mode" --size 1120x910 \
         --frames "$(frames_of "$mesh")" "$(file_of "$mesh")")
  sed -n 's/.* fps: \([0-9.]*\) .*/\1/p' <<< "$line"
}

echo "# $(date -u +%Y-%m-%dT%H:%MZ) $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')" \
     "runs=$runs frames=$frames_4k/$frames_64k/$frames_1m/$frames_4m/$frames_16m meshes=$meshes" \
     "big format=$big_format load: $(cut -d' ' -f1-3 /proc/loadavg)"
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
