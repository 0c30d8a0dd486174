#!/bin/bash
# make run builds the program and nothing else, so that a first look at the
# window does not wait for the tests and the benchmarks: the commands make
# would run for it (make -n) build the wireview target alone and start it,
# and that target's own commands compile nothing of tests/, bench/ or fuzz/.
# Usage: run_target_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$1
build=$2
fail() {
  echo "make run check: $*" >&2
  exit 1
}
command -v make >/dev/null || { echo "make run check: no make here" >&2; exit 77; }

# A make that runs this test (make test) must not hand its job server down.
plan=$(cd "$source" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -n run BUILD="$build") ||
  fail "make -n run failed"
builds=$(grep -E '(^|[[:space:]])cmake --build ' <<<"$plan" || true)
[ -n "$builds" ] || fail "make run builds nothing: $plan"
[ "$(wc -l <<<"$builds")" -eq 1 ] || fail "make run builds more than once: $builds"
[[ $builds =~ --target\ wireview$ ]] || fail "make run builds more than the program: $builds"
grep -qx "$build/src/wireview" <<<"$plan" || fail "make run does not start $build/src/wireview: $plan"

if [ -f "$build/build.ninja" ]; then
  commands=$(ninja -C "$build" -t commands wireview) || fail "ninja cannot list the program's commands"
  [ -n "$commands" ] || fail "the program's target has no commands"
  strays=$(grep -E "$source/(tests|bench|fuzz)/" <<<"$commands" || true)
  [ -z "$strays" ] || fail "the program's target builds tests, benchmarks or fuzzers: $strays"
fi
echo "make run check: ok"
