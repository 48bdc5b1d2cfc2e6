#!/usr/bin/env bash
# Large objects: the time from start to the first frame, peak memory, and
# the frame rate of a 16-million-triangle sphere.
#
#   bench/bigmesh.sh [BUILD]            BUILD defaults to build
#
# The spheres are those of tools/make_sphere/make_sphere.py (1m = 1,000,000
# triangles and so on), made once per run into a temporary folder in each
# format asked for; every format holds the same sphere. Three parts:
#
# open    Wall time of `quorvane --headless --frames 1 FILE` (process start
#         to exit after the first frame, nothing subtracted) under taskset of
#         OPEN_PROCS processors, the median of RUNS runs, for each size and
#         format; beside it `assimp info FILE` (assimp-utils) on the same
#         file, the same way. The "tiny" rows (a 6-triangle sphere in each
#         format) are the floor: start-up, tables and the first frame of an
#         object of nothing. The runs go round all files in turn.
# memory  Peak memory (max RSS, GNU time's %M) of the program drawing
#         MEMORY_FRAMES frames in each of MEMORY_MODES on each size, the file
#         in MEMORY_FORMAT, on a 1520 x 1010 screen (the peer's render area,
#         1120 x 910), under taskset of P processors for each P of
#         MEMORY_PROCS (--threads P); "above" is that minus the same run on the
#         tiny sphere, and B/face that over the triangle count. The llvmpipe
#         peer (bench/peer/LlvmpipePeer.cpp, LP_NUM_THREADS=P) beside it in
#         modes 1, 2 and 5, minus the peer on the tiny sphere. Where a reader
#         runs in a process of its own, the peak is the larger of the two
#         processes', not their sum.
# big     BIG_SIZE (16m) in BIG_FORMAT, mode BIG_MODE on BIG_PROCS processors
#         (--threads BIG_PROCS), 1520 x 1010 screen, BIG_RUNS runs: the frame rate of BIG_FRAMES
#         frames in the mode, without the frames that step the draw mode
#         there (a run of the steps alone subtracted, as bench/peer.sh does
#         for its large spheres), the time from start to exit after the first
#         frame and the peak memory of the run.
#
# Settings from the environment:
#   PARTS="open memory big"
#   SIZES="1m 4m"                 sizes of the open and memory parts (4k, 64k,
#                                 1m, 4m, 16m)
#   FORMATS="stl ply obj asc"     formats of the open part
#   RUNS=5                        open-part runs per file
#   OPEN_PROCS=2
#   MEMORY_MODES="1 2 5 0"  MEMORY_PROCS="2 8"  MEMORY_FRAMES=3  MEMORY_FORMAT=ply
#   BIG_SIZE=16m BIG_FORMAT=ply BIG_MODE=2 BIG_PROCS=8 BIG_FRAMES=20 BIG_RUNS=3
#   CPUS=0-14                     the processors to take the first P from
#                                 (default: those this shell may use)
#
# A run that fails (a refused file, a crash, a time-out of the reader) shows
# as its exit code in the table ("exit 1"), and the program's last line of
# output follows the table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
program=$build/quorvane
peer=$build/bench/quorvane_llvmpipe_peer
parts=${PARTS:-"open memory big"}
sizes=${SIZES:-"1m 4m"}
formats=${FORMATS:-"stl ply obj asc"}
runs=${RUNS:-5}
open_procs=${OPEN_PROCS:-2}
memory_modes=${MEMORY_MODES:-"1 2 5 0"}
memory_procs=${MEMORY_PROCS:-"2 8"}
memory_frames=${MEMORY_FRAMES:-3}
memory_format=${MEMORY_FORMAT:-ply}
big_size=${BIG_SIZE:-16m}
big_format=${BIG_FORMAT:-ply}
big_mode=${BIG_MODE:-2}
big_procs=${BIG_PROCS:-8}
big_frames=${BIG_FRAMES:-20}
big_runs=${BIG_RUNS:-3}
if [ ! -x "$program" ]; then
  echo "bigmesh.sh: $program not found (build first)" >&2
  exit 2
fi
faces_of() {
  case $1 in tiny) echo 6 ;; 4k) echo 4000 ;; 64k) echo 64000 ;; 1m) echo 1000000 ;; 4m) echo 4000000 ;;
             16m) echo 16000000 ;; *) echo "bigmesh.sh: unknown size $1" >&2; exit 2 ;; esac
}
for size in $sizes $big_size; do faces_of "$size" >/dev/null; done
for format in $formats $memory_format $big_format; do
  case $format in asc | stl | ply | obj) ;; *) echo "bigmesh.sh: unknown format $format" >&2; exit 2 ;; esac
done
has_part() { [[ " $parts " == *" $1 "* ]]; }

# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
mapfile -t cpus < <(allowed_cpus "${CPUS:-}")
for p in "$open_procs" $memory_procs "$big_procs"; do
  if [ "$p" -gt "${#cpus[@]}" ]; then
    echo "bigmesh.sh: $p processors asked for, ${#cpus[@]} here" >&2
    exit 2
  fi
done
cpu_list() { local IFS=,; echo "${cpus[*]:0:$1}"; }
gnu_time=""
if [ -x /usr/bin/time ]; then gnu_time=/usr/bin/time; fi
assimp_tool=$(command -v assimp || true)
peer_ok=""
if [ -x "$peer" ]; then peer_ok=yes; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The file of a size and format, made the first time it is asked for.
file_of() {
  local file=$work/sphere-$1.$2
  if [ ! -f "$file" ]; then
    python3 "$root/tools/make_sphere/make_sphere.py" --format "$2" "$(faces_of "$1")" "$file" >/dev/null
  fi
  echo "$file"
}
# The events that step the draw mode from the start mode 9 to mode, a frame a
# press, then wait frames.
events_of() {
  local mode=$1 wait=$2 file=$work/events-$1-$2.txt presses
  presses=$(( ((mode - 9) % 15 + 15) % 15 ))
  if [ ! -f "$file" ]; then
    {
      for ((i = 0; i < presses; ++i)); do echo "key Space"; done
      if [ "$wait" -gt 0 ]; then echo "wait $wait"; fi
    } > "$file"
  fi
  echo "$file"
}
presses_of() { echo $(( (($1 - 9) % 15 + 15) % 15 )); }
# The last line a failed run wrote, kept for the notes under the tables.
note_failure() {
  local what=$1 code=$2 log=$3
  echo "$what: exit $code: $(tail -n 1 "$log" 2>/dev/null)" >> "$work/failures"
}

echo "# $(date -u +%Y-%m-%dT%H:%MZ) $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?') parts=$parts" \
     "load: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---------------------------------------------------------------------------
# Open time: seconds from start to exit, median of the runs.
# One timed run of a command: its seconds into FILE, or "exit N".
timed() {
  local out=$1 what=$2 start end code=0
  shift 2
  start=$EPOCHREALTIME
  "$@" > /dev/null 2> "$work/log" || code=$?
  end=$EPOCHREALTIME
  if [ "$code" -eq 0 ]; then
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }' >> "$out"
  else
    echo "exit $code" >> "$out"
    note_failure "$what" "$code" "$work/log"
  fi
}
# The median of a file of timings, or its first failure.
summary() {
  if [ ! -f "$1" ]; then echo "-"; return; fi
  local failed
  failed=$(grep -m 1 '^exit' "$1" || true)
  if [ -n "$failed" ]; then echo "$failed"; return; fi
  median "$1" | awk '{ printf "%.3f\n", $1 }'
}
if has_part open; then
  pin=(taskset -c "$(cpu_list "$open_procs")")
  for size in tiny $sizes; do for format in $formats; do file_of "$size" "$format" >/dev/null; done; done
  for ((r = 0; r < runs; ++r)); do
    for size in tiny $sizes; do
      for format in $formats; do
        file=$(file_of "$size" "$format")
        timed "$work/open-$size-$format" "open $size $format" "${pin[@]}" "$program" --headless --frames 1 "$file"
        if [ -n "$assimp_tool" ] && [ "$format" != asc ]; then
          timed "$work/assimp-$size-$format" "assimp info $size $format" "${pin[@]}" "$assimp_tool" info "$file"
        fi
      done
    done
  done
  echo
  echo "## open: seconds from start to exit after the first frame, median of $runs, taskset of $open_procs processors"
  echo "## ours: quorvane --headless --frames 1 FILE; assimp: assimp info FILE${assimp_tool:+ ($("$assimp_tool" version 2>/dev/null | sed -n 's/.*Version \([0-9.]*\).*/\1/p' | head -n 1))}"
  printf '%-6s %-6s %10s %10s %12s\n' size format "MB" ours assimp
  for size in tiny $sizes; do
    for format in $formats; do
      file=$(file_of "$size" "$format")
      printf '%-6s %-6s %10.1f %10s %12s\n' "$size" "$format" "$(stat -c %s "$file" | awk '{ print $1 / 1e6 }')" \
             "$(summary "$work/open-$size-$format")" "$(summary "$work/assimp-$size-$format")"
    done
  done
fi

# ---------------------------------------------------------------------------
# Peak memory in kB of one run, or "exit:N".
peak() {
  local what=$1 code=0
  shift
  "$gnu_time" -f %M -o "$work/peak" "$@" > /dev/null 2> "$work/log" || code=$?
  if [ "$code" -eq 0 ]; then
    tail -n 1 "$work/peak"
  else
    note_failure "$what" "$code" "$work/log"
    echo "exit:$code"
  fi
}
ours_peak() {
  local p=$1 size=$2 mode=$3
  peak "memory $size mode $mode ours $p" taskset -c "$(cpu_list "$p")" "$program" --threads "$p" --headless --no-sleep \
       --screen 1520x1010 --frames $(($(presses_of "$mode") + memory_frames)) --events "$(events_of "$mode" "$memory_frames")" \
       "$(file_of "$size" "$memory_format")"
}
peer_peak() {
  local p=$1 size=$2 mode=$3
  peak "memory $size mode $mode llvmpipe $p" env LP_NUM_THREADS="$p" taskset -c "$(cpu_list "$p")" "$peer" --mode "$mode" \
    --frames "$memory_frames" "$(file_of "$size" "$memory_format")"
}
# "kB above B/face" of a peak against the floor's.
above() {
  local value=$1 floor=$2 faces=$3
  case "$value $floor" in *exit*) echo "$value - -"; return ;; esac
  awk -v v="$value" -v f="$floor" -v n="$faces" 'BEGIN { printf "%d %d %.1f\n", v, v - f, (v - f) * 1024 / n }'
}
if has_part memory; then
  if [ -z "$gnu_time" ]; then
    echo "bigmesh.sh: no /usr/bin/time (Debian package time): memory part left out" >&2
  else
    echo
    echo "## memory: peak kB (max RSS), above the same run on the tiny sphere, bytes a face; $memory_format files," \
         "$memory_frames frames in the mode"
    printf '%-5s %-5s %-5s %10s %10s %8s %14s %10s %8s\n' size procs mode "ours kB" above "B/face" "llvmpipe kB" above \
           "B/face"
    for p in $memory_procs; do
      for mode in $memory_modes; do
        floor=$(ours_peak "$p" tiny "$mode")
        peer_floor="-"
        if [ -n "$peer_ok" ] && [[ $mode == [125] ]]; then peer_floor=$(peer_peak "$p" tiny "$mode"); fi
        for size in $sizes; do
          read -r mine mine_above mine_face <<< "$(above "$(ours_peak "$p" "$size" "$mode")" "$floor" "$(faces_of "$size")")"
          theirs="- - -"
          if [ "$peer_floor" != "-" ]; then
            theirs=$(above "$(peer_peak "$p" "$size" "$mode")" "$peer_floor" "$(faces_of "$size")")
          fi
          read -r other other_above other_face <<< "$theirs"
          printf '%-5s %-5s %-5s %10s %10s %8s %14s %10s %8s\n' "$size" "$p" "$mode" "$mine" "$mine_above" "$mine_face" \
                 "$other" "$other_above" "$other_face"
        done
      done
    done
  fi
fi

# ---------------------------------------------------------------------------
# The 16-million-triangle frame rate: frames / (time of the steps and the
# frames - time of the steps), each time frames / fps of --stats.
if has_part big; then
  file=$(file_of "$big_size" "$big_format")
  presses=$(presses_of "$big_mode")
  pin=(taskset -c "$(cpu_list "$big_procs")")
  for ((r = 0; r < big_runs; ++r)); do
    timed "$work/big-open" "open $big_size $big_format $big_procs processors" "${pin[@]}" "$program" \
          --threads "$big_procs" --headless --frames 1 "$file"
    code=0
    measure=()
    if [ -n "$gnu_time" ]; then measure=("$gnu_time" -f %M -o "$work/peak"); fi
    "${measure[@]}" "${pin[@]}" "$program" --threads "$big_procs" --headless --screen 1520x1010 \
      --no-sleep --frames $((presses + big_frames)) --stats --events "$(events_of "$big_mode" "$big_frames")" "$file" \
      > "$work/all" 2> "$work/log" || code=$?
    if [ "$code" -ne 0 ]; then
      note_failure "$big_size mode $big_mode, $big_frames frames" "$code" "$work/log"
      echo "exit $code" >> "$work/big-rate"
      continue
    fi
    if [ -n "$gnu_time" ]; then tail -n 1 "$work/peak" >> "$work/big-peak"; fi
    steps="0 1"
    if [ "$presses" -gt 0 ]; then
      "${pin[@]}" "$program" --threads "$big_procs" --headless --screen 1520x1010 --no-sleep --frames "$presses" --stats \
        --events "$(events_of "$big_mode" 0)" "$file" > "$work/steps" 2> "$work/log" || code=$?
      if [ "$code" -ne 0 ]; then
        note_failure "$big_size mode $big_mode, the steps alone" "$code" "$work/log"
        echo "exit $code" >> "$work/big-rate"
        continue
      fi
      steps=$(sed -n 's/^frames: \([0-9]*\) fps: \([0-9.]*\) .*/\1 \2/p' "$work/steps")
    fi
    all=$(sed -n 's/^frames: \([0-9]*\) fps: \([0-9.]*\) .*/\1 \2/p' "$work/all")
    awk -v all="$all" -v steps="$steps" -v frames="$big_frames" 'BEGIN {
      split(all, a, " "); split(steps, s, " ")
      if (a[2] > 0 && s[2] > 0) { t = a[1] / a[2] - s[1] / s[2]; if (t > 0) { printf "%.3f\n", frames / t; exit } }
      print "exit -"
    }' >> "$work/big-rate"
  done
  echo
  echo "## big: $big_size ($(faces_of "$big_size") triangles, $big_format), mode $big_mode, $big_procs processors" \
       "(--threads $big_procs), $big_frames frames, median of $big_runs"
  printf '%-12s %14s %12s\n' "frames/s" "first frame s" "peak kB"
  printf '%-12s %14s %12s\n' "$(summary "$work/big-rate")" "$(summary "$work/big-open")" \
         "$( [ -f "$work/big-peak" ] && median "$work/big-peak" || echo -)"
fi

if [ -f "$work/failures" ]; then
  echo
  echo "## failed runs (the last line each wrote)"
  sort -u "$work/failures"
fi
