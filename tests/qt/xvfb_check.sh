#!/bin/sh
# End-to-end check of the real window on a virtual X server:
#   1. with no key held, the window's picture (outside its controls) is the
#      headless run's picture after two ticks (the first frame's vector lines
#      differ from later ones; from the second tick on, with nothing held,
#      every frame is the same);
#   2. with W held the picture changes;
#   3. --stats prints a line a second and a summary at exit; the lines of the
#      five seconds with W held are echoed for the record.
# Skips (exit 77) when Xvfb, xdotool or ImageMagick's import is missing.
#
# usage: xvfb_check.sh WIREVIEW PICTURE_DIFF WORKDIR
set -u

wireview=$1
differ=$2
work=$3

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (Debian packages xvfb, xdotool, imagemagick)"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

xvfb_pid=
viewer_pid=
cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# A free display, chosen by the server itself; 24-bit colour so that pixels
# compare exactly.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>display 2>xvfb.log &
xvfb_pid=$!
tries=0
while [ ! -s display ]; do
  tries=$((tries + 1))
  [ "$tries" -gt 100 ] && fail "Xvfb did not start: $(cat xvfb.log)"
  sleep 0.1
done
DISPLAY=:$(cat display)
export DISPLAY

"$wireview" --stats 2>stderr.log &
viewer_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
[ -n "$window" ] || fail "the window Form1 did not appear"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "556x452" ] || fail "the window's inner area is $geometry, not 556x452"

# Picture1, Command1 and CheckLabels cover parts of the picture.
controls="120,0,97,29 252,0,65,21 320,4,57,17"

sleep 1
import -window "$window" still.png || fail "cannot take a screenshot"
printf 'tick\ntick\n' | "$wireview" --headless --size 556x452 --png headless.png --trace /dev/null ||
  fail "the headless run failed"
# shellcheck disable=SC2086
differing=$("$differ" still.png headless.png $controls) || fail "cannot compare the pictures"
[ "$differing" = 0 ] || fail "$differing pixels differ from the headless picture with no key held"
echo "no key held: the window's picture is the headless picture"

# Hold W for five seconds.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
stats_before=$(grep -c '^stats:' stderr.log)
xdotool keydown w
sleep 0.5
import -window "$window" moving.png
sleep 4.5
xdotool keyup w
stats_after=$(grep -c '^stats:' stderr.log)

# Ten units a second: the camera soon leaves the scene behind, so the picture
# is taken early.
# shellcheck disable=SC2086
moved=$("$differ" moving.png headless.png $controls) || fail "cannot compare the pictures"
[ "$moved" -gt 0 ] || fail "the picture did not change with W held"
echo "W held: $moved pixels changed after half a second"

# The stats lines of the seconds with W held, the first and last partial
# seconds left out.
echo "stats with W held:"
grep '^stats:' stderr.log | sed -n "$((stats_before + 2)),$((stats_after - 1))p"

kill -INT "$viewer_pid"
wait "$viewer_pid"
status=$?
viewer_pid=
[ "$status" = 0 ] || fail "the window exited with status $status on SIGINT"
summary=$(grep '^stats:' stderr.log | tail -n 1)
echo "summary: $summary"
echo "$summary" | grep -Eq '^stats: ticks=[0-9]+ median_ms=[0-9]+\.[0-9]{2} p99_ms=[0-9]+\.[0-9]{2}$' ||
  fail "no summary line at exit"
lines=$(grep -c '^stats:' stderr.log)
[ "$lines" -ge 7 ] || fail "only $lines stats lines in about 7 seconds"
echo "PASS"
