#!/bin/sh
# Measures the window's ticks under Xvfb with a key held: starts the command
# (which must open the window "Form1", or "NAME - Form1" with a scene file, and print --stats lines on standard
# error), holds KEY for SECONDS, and prints the stats lines of the seconds the
# key was held (the first and last partial seconds left out), the summary, and
# the processor time the program used meanwhile, in per cent of one core (all
# its threads, user and system time, from /proc/PID/stat). KEY "none" holds
# nothing: the window left alone.
#
# usage: measure_window.sh KEY SECONDS COMMAND [ARGS...]
#   e.g. measure_window.sh w 10 ./build-release/bench/wireview_window_standin
#        measure_window.sh w 10 ./build-release/src/wireview --stats
#        measure_window.sh none 30 ./build-release/src/wireview --stats tests/data/bunny.obj
set -u
key=$1
seconds=$2
shift 2

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed (Debian packages xvfb, xdotool)"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
viewer_pid=
cleanup() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
tries=0
while [ ! -s "$work/display" ]; do
  tries=$((tries + 1))
  [ "$tries" -gt 100 ] && { echo "Xvfb did not start"; exit 1; }
  sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY

"$@" 2>"$work/stderr.log" &
viewer_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name 'Form1$' | head -n 1)
[ -n "$window" ] || { echo "the window Form1 did not appear"; exit 1; }
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# utime + stime of the whole process, in clock ticks, and the time of day.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$viewer_pid/stat"; }
before=$(grep -c '^stats:' "$work/stderr.log")
[ "$key" = none ] || xdotool keydown "$key"
start_ticks=$(cpu_ticks)
start_time=$(date +%s.%N)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_time=$(date +%s.%N)
[ "$key" = none ] || xdotool keyup "$key"
after=$(grep -c '^stats:' "$work/stderr.log")
kill -INT "$viewer_pid"
wait "$viewer_pid"
viewer_pid=
[ "$key" = none ] && echo "stats with no key held:" || echo "stats with $key held:"
grep '^stats:' "$work/stderr.log" | sed -n "$((before + 2)),$((after - 1))p"
echo "summary: $(grep '^stats:' "$work/stderr.log" | tail -n 1)"
awk -v t0="$start_ticks" -v t1="$end_ticks" -v s0="$start_time" -v s1="$end_time" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { printf "cpu: %.1f%% of one core over %.1f s\n", (t1 - t0) * 100 / hz / (s1 - s0), s1 - s0 }'
