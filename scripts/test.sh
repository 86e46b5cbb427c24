#!/usr/bin/env bash
# The three passes of `make test`: the plain build with every test, then
# AddressSanitizer with UndefinedBehaviorSanitizer, then ThreadSanitizer.
#
# A pass's tests leave part of the machine idle (they wait on files, timers,
# a browser, other processes), so the next pass compiles meanwhile, at the
# lowest priority: the tests keep the processor whenever they want it, as if
# they ran alone, and the compiler takes only what they leave. The tests'
# output comes as it runs; the build's after them. A failing pass stops the
# run, as the passes one after another would.
set -euo pipefail
cd "$(dirname "$0")/.."

logs="$(mktemp -d /tmp/tarnwick-test.XXXXXX)"
trap 'rm -rf "$logs"' EXIT

# Runs the tests ($1, a make target) while `nice` runs the build ($2, a make
# target) beside them; fails with the tests, or else with the build.
tests_beside_build() {
  local tests=$1 build=$2
  # In a process group of its own, so that a failure of the tests stops the
  # whole build with it.
  setsid nice -n 19 make --no-print-directory "$build" >"$logs/$build.log" 2>&1 &
  local builder=$!
  local tests_status=0
  make --no-print-directory "$tests" || tests_status=$?
  if [ "$tests_status" -ne 0 ]; then
    kill -- "-$builder" 2>/dev/null || true
    wait "$builder" 2>/dev/null || true
    return "$tests_status"
  fi
  local build_status=0
  wait "$builder" || build_status=$?
  echo "--- make $build (built beside make $tests)"
  cat "$logs/$build.log"
  return "$build_status"
}

make --no-print-directory build-default
tests_beside_build test-default build-asan
tests_beside_build test-asan build-tsan
make --no-print-directory test-tsan
