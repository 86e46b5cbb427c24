#!/usr/bin/env bash
# Builds every test program that starts threads with ThreadSanitizer and runs
# all of their tests. Which programs those are is said where they are
# declared, by the mark THREADS (tarnwick_test) or THREADED_TESTS
# (tarnwick_library), which gives their tests the CTest label "threads" and
# puts them in the target `threaded_tests` (see cmake/tarnwick.cmake); nothing
# is listed here. Fails when a marked program was not built or runs no test.
#   TSAN_JOBS  how many tests run at once (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tsan
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target threaded_tests

programs="$build/threaded_tests.txt"
if [ ! -s "$programs" ]; then
  echo "no test program is marked as starting threads" >&2
  exit 1
fi
# Every marked program must be there and bring at least one labelled test.
ctest --test-dir "$build" -L '^threads$' --show-only=json-v1 >"$build/threaded_tests.json"
python3 - "$programs" "$build/threaded_tests.json" <<'EOF'
import json, os, sys

programs = [line.split(" ", 1) for line in open(sys.argv[1]).read().splitlines() if line]
tests = json.load(open(sys.argv[2]))["tests"]
counts = {}
for test in tests:
    command = test.get("command") or [""]
    counts[os.path.realpath(command[0])] = counts.get(os.path.realpath(command[0]), 0) + 1
failed = False
for name, path in programs:
    if not os.path.exists(path):
        print(f"{name}: marked as starting threads but not built ({path})", file=sys.stderr)
        failed = True
    elif counts.get(os.path.realpath(path), 0) == 0:
        print(f"{name}: marked as starting threads but runs no test", file=sys.stderr)
        failed = True
    else:
        print(f"{name}: {counts[os.path.realpath(path)]} tests")
sys.exit(1 if failed else 0)
EOF

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export TARNWICK_SOURCE_DIR="$(pwd)"
# The cases that wait out the updater's and the star count's real time limits,
# and the one that paces an archive just above the stall rate, run in the
# plain pass only: under ThreadSanitizer they add minutes, or miss their pace,
# and find nothing the other cases do not.
ctest --preset tsan -L '^threads$' -E 'RealWaitLimit|RealValue|SlowButSteady' --no-tests=error -j "${TSAN_JOBS:-$(nproc)}"
