#!/bin/bash
# The built binary end to end under ThreadSanitizer (`make tsan`): the bunny
# imported by the import child, then a flight over it drawn by the parallel
# frame on eight threads into a picture, held against the same run on one
# thread. Any report of the tool in either process fails the check, as does
# a trace or picture that differs from the sequential renderer's.
#
# usage: binary_check.sh WIREVIEW SOURCE_DIR
set -u -o pipefail
binary=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Forward and rolling, then the camera turned back and left, with the model
# in view most of the way; the labels on for a part of it.
cat > "$work/flight.txt" <<'SCRIPT'
tick 2
keydown 87
tick 20
keyup 87
keydown 188
tick 20
keyup 188
labels on
keydown 37
tick 10
keyup 37
keydown 83
tick 15
keyup 83
labels off
keydown 190
tick 10
SCRIPT

status=0
for threads in 1 8; do
  if ! "$binary" --headless --scene "$source/tests/data/bunny.obj" --threads "$threads" \
      --script "$work/flight.txt" --trace - --png "$work/picture-$threads.png" \
      2> "$work/stderr-$threads.txt" | md5sum > "$work/trace-$threads.md5"; then
    echo "binary_check: --threads $threads failed:" >&2
    status=1
  fi
  if grep -q 'ThreadSanitizer' "$work/stderr-$threads.txt"; then
    echo "binary_check: ThreadSanitizer reports with --threads $threads:" >&2
    status=1
  fi
  if [ "$status" != 0 ]; then
    cat "$work/stderr-$threads.txt" >&2
    exit 1
  fi
done
if ! cmp -s "$work/trace-1.md5" "$work/trace-8.md5"; then
  echo "binary_check: the trace on 8 threads differs from the one on 1" >&2
  exit 1
fi
if ! cmp -s "$work/picture-1.png" "$work/picture-8.png"; then
  echo "binary_check: the picture on 8 threads differs from the one on 1" >&2
  exit 1
fi
echo "binary_check: the import and the flight on 8 threads, no reports; trace and picture as on 1 thread"
