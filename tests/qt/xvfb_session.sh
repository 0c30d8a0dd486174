# What the window checks on a virtual X server share, sourced by each: the
# tools they need, a failure's one line, a virtual X server of their own
# (killed, with the viewer under test, when the check ends), and the wait for
# the viewer to close. Before sourcing, a check sets `tools` (the commands it
# needs beyond Xvfb) and is in its working folder.

for tool in Xvfb $tools; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (Debian packages xvfb, xdotool, imagemagick)"
    exit 77
  fi
done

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

# Starts the server on a free display, chosen by the server itself, with
# 24-bit colour so that pixels compare exactly, and exports DISPLAY.
start_xvfb() {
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
}

# Waits for the viewer to end, and fails unless its status is 0; $1 names
# what ended it.
closed_with_zero() {
  status=
  for _ in $(seq 1 100); do
    if ! kill -0 "$viewer_pid" 2>/dev/null; then
      wait "$viewer_pid"
      status=$?
      break
    fi
    sleep 0.1
  done
  viewer_pid=
  [ "$status" = 0 ] || fail "$1 did not end the window with status 0 (status '$status')"
}
