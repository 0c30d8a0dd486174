#!/bin/bash
# --svg against --png: the SVG of a run is well-formed XML, and drawn by
# librsvg it is the PNG of the same run but for at most 3% of the pixels
# that differ by more than a quarter of the range in a colour channel (the
# text's antialiasing is the font library's own in each). Skipped (77) where
# xmllint or rsvg-convert is missing.
# The same holds for a drawing of dashed and fractional lines that
# DASHED_DRAWING makes on both canvases, as a plain and as a layered SVG.
# Usage: svg_check.sh WIREVIEW PICTURE_DIFF DATA_DIR [DASHED_DRAWING]
set -euo pipefail
wireview=$1
picture_diff=$2
data=$3
dashed_drawing=${4:-}
for tool in xmllint rsvg-convert; do
  command -v "$tool" >/dev/null || { echo "svg check: $tool is missing; skipped"; exit 77; }
done
fail() {
  echo "svg check: $*" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# NAME|SCENE|SCRIPT: the built-in scene with its labels, flown and turned,
# cut smaller and made larger again after its last frame, and the bunny
# with the labels on, and turned and rolled. (A close-up in which one-pixel
# lines cover much of the picture differs more: librsvg's pixels of a thin
# slanted line are not the raster canvas's one per column, and are often a
# pixel off.)
cases=(
  "builtin||labels on\ntick 2\n"
  "flight||keydown 87\ntick 12\nkeydown 37\ntick 8\nkeyup 87\nkeydown 40\ntick 5\n"
  "resized||tick 2\nsize 300 200\nsize 600 500\n"
  "wide||size 900 300\ntick 2\n"
  "bunny|$data/bunny.obj|labels on\ntick 2\n"
  "bunny-turned|$data/bunny.obj|keydown 39\ntick 4\nkeyup 39\nkeydown 188\ntick 3\n"
)
# compare NAME PNG SVG [LIMIT]: the SVG is well-formed and drawn by librsvg
# is the PNG, but for at most LIMIT pixels (3% of them by default).
compare() {
  local name=$1 png=$2 svg=$3 limit=${4:-}
  xmllint --noout "$svg" || fail "$name: the SVG is not well-formed"
  rsvg-convert "$svg" -o "$scratch/$name-drawn.png" || fail "$name: librsvg cannot draw it"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  off=$("$picture_diff" --over 64 "$png" "$scratch/$name-drawn.png") ||
    fail "$name: the pictures cannot be compared"
  [ -n "$limit" ] || limit=$((width * height * 3 / 100))
  echo "svg check: $name: $off of $((width * height)) pixels off (at most $limit)"
  [ "$off" -le "$limit" ] || fail "$name: $off pixels off, more than $limit"
}
for case in "${cases[@]}"; do
  IFS='|' read -r name scene script <<<"$case"
  printf "$script" >"$scratch/$name.txt"
  "$wireview" --headless ${scene:+--scene "$scene"} --script "$scratch/$name.txt" --trace /dev/null \
    --png "$scratch/$name.png" --svg "$scratch/$name.svg" || fail "$name: the run failed"
  compare "$name" "$scratch/$name.png" "$scratch/$name.svg"
done
# Labels with control characters are set as the raster canvas sets them: a
# tab moves on to the next stop, a line or page break takes no room, any
# other control is the font's box. Each label's text is otherwise
# antialiased by its own font library, a few pixels a label; a label laid
# out otherwise is some tens of pixels off.
{
  printf 'wireview-scene 2\nobject 0 "labels" visible 0 0 5\npoints 8\n'
  y=0
  for label in 'a\x09b\x09\x09c' 'new\x0Aline' 'car\x0Dreturn' 'page\x0Cfeed' 'del\x7Fete' \
    'st\x01art' 'ne\xC2\x85xt' 'a long label\x09tab'; do
    printf 'point -0.3 %s 0 0 "%s"\n' "0.$y" "$label"
    y=$((y + 1))
  done
  printf 'end\n'
} >"$scratch/controls.wvs"
printf 'labels on\ntick 2\n' >"$scratch/controls.txt"
"$wireview" --headless --scene "$scratch/controls.wvs" --script "$scratch/controls.txt" --trace /dev/null \
  --png "$scratch/controls.png" --svg "$scratch/controls.svg" || fail "controls: the run failed"
compare controls "$scratch/controls.png" "$scratch/controls.svg" 60
if [ -n "$dashed_drawing" ]; then
  "$dashed_drawing" "$scratch" || fail "dashed: the drawing failed"
  compare dashed "$scratch/dashed.png" "$scratch/dashed.svg"
  compare dashed-layered "$scratch/dashed.png" "$scratch/dashed-layered.svg"
  grep -q '<g id="hidden"' "$scratch/dashed-layered.svg" || fail "dashed-layered: no hidden layer"
  grep -q 'stroke-dasharray="4 3"' "$scratch/dashed.svg" || fail "dashed: no dashed line"
fi
echo "svg check: ok"
