#!/usr/bin/env bash
# The band workers' scaling: the frame rate with P workers against the two
# workers and two equal bands of --threads 2, both on the same P processors
# (taskset), run in turn over several rounds so that a slow minute of a
# shared machine falls on both; a 64,000-triangle UV sphere in draw modes 2
# and 5 (and any others asked for) on a 1520 x 1010 screen (render area
# 1120 x 910), rotation running. Prints the median frames per second of each
# and the median of the pairs' ratios.
#
#   bench/threads.sh [BUILD]           BUILD defaults to build
# Settings from the environment:
#   RUNS=5                 rounds
#   PROCS="2 4 8 13"       processor counts; those beyond the machine's are left out
#   CPUS=0-14              the processors to take the first P from (default: those
#                          this shell may use)
#   MODES="2 5"  MESHES="64k"   (4k and 64k)
#   FRAMES=400             frames per run after the mode is reached
#   PIN=1                  a third column with --pin
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
program=$build/quorvane
runs=${RUNS:-5}
modes=${MODES:-"2 5"}
meshes=${MESHES:-"64k"}
frames=${FRAMES:-400}
procs=${PROCS:-"2 4 8 13"}
if [ ! -x "$program" ]; then
  echo "threads.sh: $program not found (build first)" >&2
  exit 2
fi

# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
# The processors to choose from: CPUS, or this shell's affinity.
mapfile -t cpus < <(allowed_cpus "${CPUS:-}")
echo "# $(date -u +%Y-%m-%dT%H:%MZ) $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')" \
     "runs=$runs processors available: ${#cpus[@]} load: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "${#cpus[@]}" -lt 10 ]; then
  echo "# this machine lets the program use ${#cpus[@]} processors: counts above that are left out"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for mesh in $meshes; do
  case $mesh in 4k) n=4000 ;; 64k) n=64000 ;; *) echo "threads.sh: unknown mesh $mesh" >&2; exit 2 ;; esac
  python3 "$root/tools/make_sphere/make_sphere.py" $n "$work/sphere-$mesh.asc" >/dev/null
done
for mode in $modes; do
  presses=$(( ((mode - 9) % 15 + 15) % 15 ))
  { for ((i = 0; i < presses; ++i)); do echo "key Space"; done; echo "wait $frames"; } > "$work/mode-$mode.txt"
done

rate() {
  local list=$1 mesh=$2 mode=$3
  shift 3
  taskset -c "$list" "$program" "$@" --headless --no-sleep --design-view --screen 1520x1010 --stats \
    --events "$work/mode-$mode.txt" "$work/sphere-$mesh.asc" | sed -n 's/.* fps: \([0-9.]*\) .*/\1/p'
}

printf '%-6s %-5s %-5s %12s %12s %10s %s\n' procs mesh mode "2 bands fps" "P workers" "ratio" "${PIN:+pinned (ratio)}"
for p in $procs; do
  [ "$p" -le "${#cpus[@]}" ] || continue
  list=$(IFS=,; echo "${cpus[*]:0:$p}")
  for mesh in $meshes; do
    for mode in $modes; do
      : > "$work/two"; : > "$work/many"; : > "$work/ratio"; : > "$work/pin"; : > "$work/pinratio"
      for ((r = 0; r < runs; ++r)); do
        two=$(rate "$list" "$mesh" "$mode" --threads 2)
        many=$(rate "$list" "$mesh" "$mode" --threads "$p")
        echo "$two" >> "$work/two"; echo "$many" >> "$work/many"
        awk -v a="$many" -v b="$two" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' >> "$work/ratio"
        if [ -n "${PIN:-}" ]; then
          pinned=$(rate "$list" "$mesh" "$mode" --threads "$p" --pin)
          echo "$pinned" >> "$work/pin"
          awk -v a="$pinned" -v b="$many" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' >> "$work/pinratio"
        fi
      done
      extra=""
      if [ -n "${PIN:-}" ]; then
        extra="$(median "$work/pin") ($(median "$work/pinratio"))"
      fi
      printf '%-6s %-5s %-5s %12s %12s %10s %s\n' "$p" "$mesh" "$mode" "$(median "$work/two")" \
             "$(median "$work/many")" "$(printf '%.2f' "$(median "$work/ratio")")" "$extra"
    done
  done
done
