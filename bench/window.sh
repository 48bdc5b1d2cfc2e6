#!/usr/bin/env bash
# Windowed frame rates against headless ones on the same layout: a 4,000-
# and a 64,000-triangle UV sphere in draw modes 9, 2 and 8 on a 1920 x 1080
# screen, rotation running, each run of the window (once per presentation
# path) right after a headless run of the same case; prints the median
# frames per second of each and the median (lowest - highest) of the
# windowed rate as a share of its headless run's.
#
#   bench/window.sh [BUILD]            BUILD defaults to build
# Settings from the environment:
#   DISPLAY              the X display to open the windows on; when unset, a
#                        private Xvfb is started on a free display and ended
#                        at the end
#   RUNS=3               runs per case and path
#   MODES="9 2 8"        the draw modes to measure
#   MESHES="4k 64k"      the spheres to draw
#   PATHS="surface gl"   the presentation paths (--present) to measure
#   FRAMES_4K=3000 FRAMES_64K=1000   frames per run after the mode is reached
#   SCREEN=1920x1080     the layout (--screen) of both kinds of run
#   CPUS=4-7             run under taskset -c CPUS
#
# The mode is reached as in frames.sh: Space pressed (k - 9) mod 15 times
# from the start mode 9 by an event script, which the window takes too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
program=$build/quorvane
runs=${RUNS:-3}
modes=${MODES:-"9 2 8"}
meshes=${MESHES:-"4k 64k"}
paths=${PATHS:-"surface gl"}
frames_4k=${FRAMES_4K:-3000}
frames_64k=${FRAMES_64K:-1000}
screen=${SCREEN:-1920x1080}
pin=()
if [ -n "${CPUS:-}" ]; then
  pin=(taskset -c "$CPUS")
fi
if [ ! -x "$program" ]; then
  echo "window.sh: $program not found (build first)" >&2
  exit 2
fi

work=$(mktemp -d)
server=""
finish() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

if [ -z "${DISPLAY:-}" ]; then
  if ! command -v Xvfb >/dev/null; then
    echo "window.sh: no DISPLAY and no Xvfb to start" >&2
    exit 2
  fi
  # Room for the window (the client area is 30 rows taller than the screen).
  width=${screen%x*}
  height=$((${screen#*x} + 120))
  # Xvfb picks a free display itself and writes its number to the file.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "${width}x${height}x24" 3>"$work/display" 2>"$work/xvfb.err" &
  server=$!
  for ((i = 0; i < 100; ++i)); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "window.sh: Xvfb did not start: $(head -c 300 "$work/xvfb.err")" >&2
    exit 2
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
fi

python3 "$root/tools/make_sphere/make_sphere.py" 4000 "$work/sphere-4k.asc" >/dev/null
python3 "$root/tools/make_sphere/make_sphere.py" 64000 "$work/sphere-64k.asc" >/dev/null

frames_of() { [ "$1" = 4k ] && echo "$frames_4k" || echo "$frames_64k"; }
presses_of() { echo $(( (($1 - 9) % 15 + 15) % 15 )); }

for mesh in $meshes; do
  case $mesh in 4k | 64k) ;; *) echo "window.sh: unknown mesh $mesh" >&2; exit 2 ;; esac
  for mode in $modes; do
    {
      for ((i = 0; i < $(presses_of "$mode"); ++i)); do echo "key Space"; done
      echo "wait $(frames_of "$mesh")"
    } > "$work/mode-$mesh-$mode.txt"
  done
done

# One run of mode on mesh, headless or in the window through a path: its
# frames per second.
rate() {
  local mesh=$1 mode=$2 path=$3 line
  # The designed view and, in the window, the designed loop (frame after
  # frame, not one per display refresh): the figures stay comparable with
  # those taken before the window paced its frames.
  local args=(--no-sleep --design-view --screen "$screen" --frames $(($(presses_of "$mode") + $(frames_of "$mesh")))
              --stats --events "$work/mode-$mesh-$mode.txt")
  if [ "$path" = headless ]; then
    args+=(--headless)
  else
    args+=(--present "$path" --designed-loop)
  fi
  line=$("${pin[@]}" "$program" "${args[@]}" "$work/sphere-$mesh.asc" 2>>"$work/errors")
  sed -n 's/.* fps: \([0-9.]*\) .*/\1/p' <<< "$line"
}

echo "# $(date -u +%Y-%m-%dT%H:%MZ) $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')" \
     "runs=$runs screen=$screen display=$DISPLAY ${CPUS:+cpus=$CPUS }load: $(cut -d' ' -f1-3 /proc/loadavg)"

# Each windowed run follows the headless run of its case, so that a slow
# minute of a shared machine falls on both.
for ((r = 0; r < runs; ++r)); do
  for mesh in $meshes; do
    for mode in $modes; do
      for path in headless $paths; do
        fps=$(rate "$mesh" "$mode" "$path")
        if [ -z "$fps" ]; then
          echo "window.sh: the $path run of mode $mode on $mesh gave no rate: $(tail -n 3 "$work/errors")" >&2
          exit 1
        fi
        echo "$fps" >> "$work/rates-$mesh-$mode-$path"
        if [ "$path" = headless ]; then
          headless=$fps
        else
          awk -v w="$fps" -v h="$headless" 'BEGIN { printf "%.4f\n", (h > 0 ? w / h : 0) }' >> "$work/pairs-$mesh-$mode-$path"
        fi
      done
    done
  done
done


header=$(printf '%-4s %-5s %9s' mode mesh headless)
for path in $paths; do header+=$(printf '  %9s %-18s' "$path" "/ headless"); done
echo "$header"
for mesh in $meshes; do
  for mode in $modes; do
    headless=$(median "$work/rates-$mesh-$mode-headless")
    row=$(printf '%-4s %-5s %9.1f' "$mode" "$mesh" "$headless")
    for path in $paths; do
      windowed=$(median "$work/rates-$mesh-$mode-$path")
      share=$(sort -g "$work/pairs-$mesh-$mode-$path" | awk '{ v[NR] = $1 }
        END { printf "%.2f (%.2f - %.2f)", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[1], v[NR] }')
      row+=$(printf '  %9.1f %-18s' "$windowed" "$share")
    done
    echo "$row"
  done
done
