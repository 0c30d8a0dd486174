#!/bin/sh
# A burst of PageDown in a big folder, in the real window on a virtual X
# server: in a folder of 5,000 models, 200 presses sent as fast as
# xdotool sends them from the first file bring the window to the 201st, its
# title saying so, and promptly: the time from the last press to that title
# is printed, and must stay under a generous bound (the window neither
# lists the folder again nor waits for a load at each press). Then PageUp
# once goes back by one, and a file added to the folder is counted in the
# title's place once a file of the folder is opened again.
# Skips (exit 77) when Xvfb or xdotool is missing.
#
# usage: xvfb_browse_check.sh WIREVIEW WORKDIR [PRESSES] (an even number)
set -u

wireview=$1
work=$2
presses=${3:-200}
files=5000
# Seconds from the last press to the title naming the file: many times what
# the window needs.
bound=3

rm -rf "$work"
mkdir -p "$work/models"
here=$(cd "$(dirname "$0")" && pwd)
cd "$work" || exit 1
tools="xdotool"
. "$here/xvfb_session.sh"

# The folder: one triangle each, m0000.obj to m4999.obj, each read by the
# import child when opened; written by the shell itself (no process per
# file).
scene='v 0 0 0
v 1 0 0
v 0 1 0
f 1 2 3'
i=0
while [ "$i" -lt "$files" ]; do
  printf '%s\n' "$scene" >"models/$(printf 'm%04d' "$i").obj" || fail "cannot write model $i"
  i=$((i + 1))
done

start_xvfb

"$wireview" --size 400x300 models/m0000.obj 2>browse.log &
viewer_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^m0000\\.obj \\(1 of $files\\) - Form1\$" |
  head -n 1)
[ -n "$window" ] || fail "the window m0000.obj (1 of $files) - Form1 did not appear"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5

# Waits up to $2 seconds for the window's title to be $1; prints the seconds
# it took from $3 (a time from `date +%s.%N`).
wait_title() {
  deadline=$(awk -v s="$(date +%s.%N)" -v b="$2" 'BEGIN { printf "%.3f", s + b }')
  while :; do
    now=$(date +%s.%N)
    if [ "$(xdotool getwindowname "$window")" = "$1" ]; then
      awk -v a="$3" -v b="$now" 'BEGIN { printf "%.3f\n", b - a }'
      return 0
    fi
    awk -v a="$now" -v b="$deadline" 'BEGIN { exit !(a > b) }' && return 1
    sleep 0.01
  done
}

# PageDown of the main block and of the keypad in turn, sent with no pause:
# the toolkit takes a release and a press of the same key at the same moment
# for an auto-repeat, which gives no command.
keys=$(yes 'Next KP_Next' | head -n $((presses / 2)) | tr '\n' ' ')
target=$(printf 'm%04d.obj (%d of %d) - Form1' "$presses" $((presses + 1)) "$files")
# shellcheck disable=SC2086
xdotool key --delay 0 $keys
sent=$(date +%s.%N)
settled=$(wait_title "$target" 60 "$sent") || fail "after $presses PageDown the title is '$(xdotool getwindowname "$window")', not '$target'"
echo "$presses PageDown in a folder of $files files: '$target' ${settled} s after the last press"
awk -v s="$settled" -v b="$bound" 'BEGIN { exit !(s < b) }' ||
  fail "the burst took $settled s to settle after its last press (bound $bound s)"
# The title stays: no load of a file passed over comes after it.
sleep 0.5
[ "$(xdotool getwindowname "$window")" = "$target" ] ||
  fail "after settling the title became '$(xdotool getwindowname "$window")'"

xdotool key Prior
back=$(printf 'm%04d.obj (%d of %d) - Form1' $((presses - 1)) "$presses" "$files")
wait_title "$back" 20 "$(date +%s.%N)" >/dev/null || fail "PageUp did not come back to '$back'"
echo "PageUp: '$back'"

# A file added to the folder is seen: the title counts it once the next file
# of the folder is opened.
printf '%s\n' "$scene" >models/a.obj || fail "cannot write a.obj"
xdotool key Next
grown=$(printf 'm%04d.obj (%d of %d) - Form1' "$presses" $((presses + 2)) $((files + 1)))
wait_title "$grown" 20 "$(date +%s.%N)" >/dev/null ||
  fail "with a.obj added the title is '$(xdotool getwindowname "$window")', not '$grown'"
echo "a file added: '$grown'"

xdotool key ctrl+q
closed_with_zero "Ctrl+Q"
echo "PASS"
