#!/bin/sh
# End-to-end check of the real window on a virtual X server:
#   1. with no key held, the window's picture (outside its controls) is the
#      headless run's picture after two ticks (the first frame's vector lines
#      differ from later ones; from the second tick on, with nothing held,
#      every frame is the same);
#   2. with W held the picture changes;
#   3. --stats prints a line a second and a summary at exit; the lines of the
#      whole seconds with W held are echoed for the record;
#   4. the window's commands on a folder of three scene files, at --size
#      400x300: F1 and Escape, I, H (the info line names the next
#      hidden-line mode), PageDown and PageUp (the title tells the file and
#      its place), Ctrl+Q (exit status 0);
#   5. the mouse: a left drag orbits (the picture is the headless orbit's),
#      a middle drag looks around (the headless drag's);
#   6. a file given on the command line: one that cannot be opened is a box
#      titled Open over a window that stays open (and closes with status 0);
#      a big model shows the window, the built-in scene and the load's panel,
#      before it has loaded.
# Skips (exit 77) when Xvfb, xdotool or ImageMagick's import is missing.
#
# usage: xvfb_check.sh WIREVIEW PICTURE_DIFF WORKDIR
set -u

wireview=$1
differ=$2
work=$3

rm -rf "$work"
mkdir -p "$work"
here=$(cd "$(dirname "$0")" && pwd)
cd "$work" || exit 1
tools="xdotool import"
. "$here/xvfb_session.sh"
start_xvfb

# The window's picture against REF, outside its controls: the number of
# pixels that differ.
differ_from() {
  # shellcheck disable=SC2086
  "$differ" "$1" "$2" $controls
}

# Takes screenshots of $window into FILE until the number of its pixels that
# differ from REF passes TEST (a test(1) operator and a number: -gt 1000,
# = 0), for at most ten seconds; the last count is in $count. The window is
# waited for as long as it takes, never a fixed time.
shot_until() {
  file=$1 ref=$2 op=$3 value=$4
  for _ in $(seq 1 100); do
    if import -window "$window" "$file" 2>/dev/null; then
      count=$(differ_from "$file" "$ref") || fail "cannot compare $file with $ref"
      [ "$count" "$op" "$value" ] && return 0
    fi
    sleep 0.1
  done
  return 1
}

"$wireview" --stats 2>stderr.log &
viewer_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
[ -n "$window" ] || fail "the window Form1 did not appear"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "556x452" ] || fail "the window's inner area is $geometry, not 556x452"

# Picture1 (under the five lines of the corner, whose height is the font's),
# Command1 and CheckLabels cover parts of the picture.
controls="0,60,100,40 252,0,65,21 320,4,57,17"

printf 'tick\ntick\n' | "$wireview" --headless --size 556x452 --png headless.png --trace /dev/null ||
  fail "the headless run failed"
shot_until still.png headless.png = 0 ||
  fail "$count pixels differ from the headless picture with no key held"
echo "no key held: the window's picture is the headless picture"

# Hold W for four whole seconds of stats lines. Ten units a second: the
# camera soon leaves the scene behind, so the picture is taken at once.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
stats_before=$(grep -c '^stats:' stderr.log)
xdotool keydown w
shot_until moving.png headless.png -gt 0 || fail "the picture did not change with W held"
moved=$count
for _ in $(seq 1 100); do
  [ "$(grep -c '^stats:' stderr.log)" -ge $((stats_before + 5)) ] && break
  sleep 0.1
done
xdotool keyup w
stats_after=$(grep -c '^stats:' stderr.log)
echo "W held: $moved pixels changed"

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
[ "$lines" -ge 6 ] || fail "only $lines stats lines in more than five seconds"
# The window's commands, on a folder of three scene files among other
# files, with the window sized by --size.
mkdir models
for name in a b c; do
  "$wireview" --write-scene "models/$name.wvs" || fail "cannot write models/$name.wvs"
done
echo notes >models/notes.txt
"$wireview" --size 400x300 models/b.wvs 2>browse.log &
viewer_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^b\.wvs \(2 of 3\) - Form1$' | head -n 1)
[ -n "$window" ] || fail "the window b.wvs (2 of 3) - Form1 did not appear"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "400x300" ] || fail "with --size 400x300 the window's inner area is $geometry"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# The scene files are the built-in scene: at rest the window shows its
# headless picture at the same size.
printf 'tick\ntick\n' | "$wireview" --headless --size 400x300 --png rest.png --trace /dev/null ||
  fail "the headless run at 400x300 failed"
shot_until still.png rest.png = 0 || fail "$count pixels of b.wvs at rest differ from its headless picture"

# F1 shows the help panel over the picture; Escape hides it, and the window
# shows the same picture as before.
xdotool key F1
shot_until help.png rest.png -gt 1000 || fail "F1 showed no help panel ($count pixels changed)"
shown=$count
xdotool key Escape
shot_until hidden.png rest.png = 0 || fail "$count pixels still differ once Escape hid the help panel"
echo "F1 and Escape: the help panel came ($shown pixels) and went"

# I shows the info line, and I hides it again.
xdotool key i
shot_until info.png rest.png -gt 100 || fail "I showed no info line ($count pixels changed)"
shown=$count
# H, with the info line shown, goes on to the next hidden-line mode, which
# the line names; three times H is the mode it started with, and the same
# picture (the scene files, copies of the built-in scene, have no faces).
xdotool key h
shot_until removed.png info.png -gt 0 || fail "H did not change the info line"
named=$count
xdotool key h
shot_until removed2.png removed.png -gt 0 || fail "the second H did not change the info line"
xdotool key h
shot_until round.png info.png = 0 || fail "$count pixels differ after H three times"
echo "H: the info line named the next mode ($named pixels), and three times H came round again"
xdotool key i
shot_until hidden.png rest.png = 0 || fail "$count pixels still differ once I hid the info line"
echo "I: the info line came ($shown pixels) and went"

# PageDown to the last and on to the first, PageUp back to the last.
for expected in 'c\.wvs \(3 of 3\)' 'a\.wvs \(1 of 3\)'; do
  xdotool key Next
  timeout 10 xdotool search --sync --name "^$expected - Form1\$" >/dev/null ||
    fail "PageDown did not come to $expected"
done
xdotool key Prior
timeout 10 xdotool search --sync --name '^c\.wvs \(3 of 3\) - Form1$' >/dev/null || fail "PageUp did not come back"
echo "PageDown and PageUp: b, c, a (wrapping around), c"

# Ctrl+Q closes the window, with exit status 0.
xdotool key ctrl+q
closed_with_zero "Ctrl+Q"
echo "Ctrl+Q: the window closed with status 0"

# The mouse: each drag is one move of the pointer, so the window turns by the
# whole drag at one tick, as the headless script's word does.
"$wireview" 2>mouse.log &
viewer_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
[ -n "$window" ] || fail "the window Form1 did not appear for the mouse"
shot_until still.png headless.png = 0 || fail "$count pixels differ from the headless picture before the drags"
# The steps of a drag are apart, so that the window takes them one by one as
# a hand makes them.
drag() {
  xdotool mousemove --window "$window" 300 300
  sleep 0.2
  xdotool mousedown "$1"
  sleep 0.2
  xdotool mousemove --window "$window" 340 280
  sleep 0.2
  xdotool mouseup "$1"
}
printf 'tick\norbit 40 -20\ntick\ntick\n' |
  "$wireview" --headless --size 556x452 --png orbit.png --trace /dev/null || fail "the headless orbit failed"
drag 1
shot_until orbited.png orbit.png = 0 || fail "$count pixels of the left drag differ from the headless orbit"
moved=$(differ_from orbited.png headless.png) || fail "cannot compare the pictures"
[ "$moved" -gt 0 ] || fail "the left drag did not change the picture"
printf 'tick\norbit 40 -20\ntick\ndrag 40 -20\ntick\ntick\n' |
  "$wireview" --headless --size 556x452 --png look.png --trace /dev/null || fail "the headless drag failed"
drag 2
shot_until looked.png look.png = 0 || fail "$count pixels of the middle drag differ from the headless drag"
moved=$(differ_from looked.png orbited.png) || fail "cannot compare the pictures"
[ "$moved" -gt 0 ] || fail "the middle drag did not change the picture"
echo "the left drag orbits, the middle drag looks around: the headless pictures"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key ctrl+q
closed_with_zero "Ctrl+Q after the drags"

# A file that cannot be opened: the window comes all the same, with a box.
"$wireview" "$work/missing.obj" 2>missing.log &
viewer_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
[ -n "$window" ] || fail "no window for a file that cannot be opened"
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Open$' | head -n 1)
[ -n "$box" ] || fail "no box titled Open for a file that cannot be opened"
kill -0 "$viewer_pid" 2>/dev/null || fail "the window did not stay open with the box"
xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
xdotool key Return
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 && fail "Return did not close the box"
kill -0 "$viewer_pid" 2>/dev/null || fail "the window did not stay open once the box was closed"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key ctrl+q
closed_with_zero "Ctrl+Q after the box"
echo "a file that cannot be opened: a box titled Open, and the window stayed open"

# A big model (1.6 million triangles, some seconds to import): the window is
# on the screen, and shows the load's panel over the built-in scene, while
# the title still says no file is on show.
awk 'BEGIN {
  n = 900
  for (i = 0; i <= n; i++) for (j = 0; j <= n; j++) printf "v %d %d %d\n", i, j, (i * j) % 7
  for (i = 0; i < n; i++) for (j = 0; j < n; j++) {
    a = i * (n + 1) + j + 1
    printf "f %d %d %d\nf %d %d %d\n", a, a + 1, a + n + 2, a, a + n + 2, a + n + 1
  }
}' >big.obj || fail "cannot write big.obj"
"$wireview" big.obj 2>big.log &
viewer_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
[ -n "$window" ] || fail "no window while the big model loads"
shot_until loading.png headless.png -gt 500 || fail "no load panel over the built-in scene ($count pixels differ)"
panel=$count
title=$(xdotool getwindowname "$window")
[ "$title" = "Form1" ] || fail "the big model had loaded ('$title') before the window could be seen loading it"
timeout 60 xdotool search --sync --name '^big\.obj - Form1$' >/dev/null || fail "the big model did not load"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key ctrl+q
closed_with_zero "Ctrl+Q after the big model"
echo "a big model: the window and its load panel ($panel pixels) came before the model"
echo "PASS"
