#!/usr/bin/env bash
# The desktop program's start-up: the median of the time from process start
# to the first rendered page (startup_to_rendered_ms, as the program prints
# it) over a number of runs under Xvfb, on a seeded project of 20 tickets.
#
# usage: bench/desktop_startup.sh [BUILD_DIR] [RUNS]   (default: build/default 10)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-$here/../build/default}" && pwd)"
runs="${2:-10}"
bundle="$build/Tarnwick.app/Contents/MacOS"
work="$(mktemp -d /tmp/tarnwick-desktop-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" NO_AT_BRIDGE=1
mkdir -p "$work/project"
(
  cd "$work/project"
  export TARNWICK_DATA_DIR="$work/data/io.tarnwick.desktop"
  "$bundle/tarnwick" project init --name Bench --key BEN >/dev/null
  for i in $(seq 1 20); do "$bundle/tarnwick" ticket create --title "Ticket number $i" >/dev/null; done
)
# One display and one session bus for every run, as a desktop would have.
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  for _ in $(seq 1 "$2"); do
    TARNWICK_EXIT_AFTER_FIRST_PROBE=1 "$1" 2>/dev/null | sed -n "s/.*startup_to_rendered_ms=/startup_ms=/p"
  done' _ "$bundle/tarnwick-desktop" "$runs" >"$work/times"
python3 - "$work/times" <<'PY'
import statistics, sys
# The session bus's own services share the output: keep the marked lines.
times = [float(line.split("=", 1)[1]) for line in open(sys.argv[1]) if line.startswith("startup_ms=")]
print(f"runs {len(times)}: median {statistics.median(times):.2f} ms, "
      f"min {min(times):.2f}, max {max(times):.2f}")
PY
