#!/usr/bin/env bash
# Renders one picture per draw mode with the headless program and writes
# docs/gallery/mode-00.png .. mode-14.png and docs/gallery/README.md.
#
#   tools/make_gallery.sh OBJECT [OUTDIR]
#
# OBJECT is a .3ds or .asc file (samples/torus.3ds for the checked-in
# gallery); OUTDIR defaults to docs/gallery. Settings from the environment:
#   QUORVANE  the program             (build/quorvane)
#   SCREEN    the screen size         (1280x800)
#   FRAMES    frames per picture      (48; the same for every mode, so every
#             picture shows the object at the same angle)
#   WIDTH     width of the pictures   (440)
#   SEED      the random seed         (1: the bump map and lights of every run alike)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 OBJECT [OUTDIR]" >&2
  exit 2
fi
object=$(realpath "$1")
out=${2:-$root/docs/gallery}
program=${QUORVANE:-$root/build/quorvane}
screen=${SCREEN:-1280x800}
frames=${FRAMES:-48}
width=${WIDTH:-440}
seed=${SEED:-1}

if [ ! -r "$object" ]; then
  echo "make_gallery: cannot read $object" >&2
  exit 1
fi
if [ ! -x "$program" ]; then
  echo "make_gallery: $program is missing; build first (make)" >&2
  exit 1
fi
if command -v magick >/dev/null 2>&1; then
  convert=(magick)
elif command -v convert >/dev/null 2>&1; then
  convert=(convert)
else
  echo "make_gallery: ImageMagick is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if ! [[ $screen =~ ^([0-9]+)x([0-9]+)$ ]] || [ "${BASH_REMATCH[1]}" -le 400 ] || [ "${BASH_REMATCH[2]}" -le 100 ]; then
  echo "make_gallery: SCREEN must be WxH, larger than 400x100" >&2
  exit 2
fi
# The render area: screen width - 400 by screen height - 100, at (0, 30).
area="$((BASH_REMATCH[1] - 400))x$((BASH_REMATCH[2] - 100))+0+30"
if ! [[ $frames =~ ^[0-9]+$ ]] || [ "$frames" -lt 16 ]; then
  echo "make_gallery: FRAMES must be a number of at least 16 (up to 14 key presses come first)" >&2
  exit 2
fi

# The fifteen names as the program prints them, trailing spaces dropped.
mapfile -t names < <(sed -n '/DrawModeNames\[15\]\[37\] = {/,/^};/p' "$root/src/app/FrameLoop.cpp" |
  grep -o '"[^"]*"' | sed 's/^"//; s/ *"$//')
if [ ${#names[@]} -ne 15 ]; then
  echo "make_gallery: found ${#names[@]} draw mode names in src/app/FrameLoop.cpp, not 15" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

for mode in $(seq 0 14); do
  nn=$(printf '%02d' "$mode")
  # "dr. model" starts at 9; each Space advances it by one, wrapping after 14.
  presses=$(((mode - 9 + 15) % 15))
  script="$work/mode-$nn.events"
  : >"$script"
  for _ in $(seq 1 "$presses"); do
    echo "key Space" >>"$script"
  done
  if ! "$program" --headless --no-sleep --seed "$seed" --screen "$screen" --frames "$frames" --events "$script" \
    --screenshot "$work/mode-$nn.png" "$object" >"$work/run.log" 2>&1; then
    echo "make_gallery: mode $mode failed:" >&2
    cat "$work/run.log" >&2
    exit 1
  fi
  "${convert[@]}" "$work/mode-$nn.png" -crop "$area" +repage -resize "${width}x" "$out/mode-$nn.png"
  echo "mode $nn: ${names[$mode]}"
done

{
  echo "# Gallery"
  echo
  echo "One picture per draw mode: $(basename "$object") on a $screen screen after $frames frames,"
  echo "the render area scaled to $width pixels wide. Made by \`tools/make_gallery.sh\`; run it again"
  echo "after a change to the renderer."
  echo
  echo "| Mode | Name | Picture |"
  echo "|---|---|---|"
  for mode in $(seq 0 14); do
    nn=$(printf '%02d' "$mode")
    echo "| $mode | ${names[$mode]} | ![${names[$mode]}](mode-$nn.png) |"
  done
} >"$out/README.md"
echo "wrote $out/README.md"
