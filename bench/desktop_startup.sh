#!/usr/bin/env bash
# The desktop program's start-up: the median of the time from process start
# to the first rendered page (startup_to_rendered_ms, as the program prints
# it) over a number of runs under Xvfb, on seeded projects of given sizes.
#
# usage: bench/desktop_startup.sh [--tickets N[,N...]] [--against DIR] [BUILD_DIR] [RUNS]
#   BUILD_DIR     a build folder holding Tarnwick.app, or an app folder itself
#                 (default: build/default)
#   RUNS          measured runs of each program on each project (default: 10)
#   --tickets     the projects' ticket counts, comma-separated (default: 20);
#                 with more than one, the last is compared with the first
#   --against DIR a second build or app folder (say, one built before a change)
#                 measured in the same session
#
# The runs alternate (each program on each project in turn, round after
# round) after one unmeasured warm-up of each, so a drift of the machine
# falls on every column alike. The projects are written by make_project.py
# (copies of one ticket the tool made), not through the tool one by one.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
counts="20"
against=""
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --tickets) counts="$2"; shift 2 ;;
    --tickets=*) counts="${1#*=}"; shift ;;
    --against) against="$2"; shift 2 ;;
    --against=*) against="${1#*=}"; shift ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) positional+=("$1"); shift ;;
  esac
done
build_arg="${positional[0]:-$here/../build/default}"
runs="${positional[1]:-10}"
IFS=',' read -r -a sizes <<<"$counts"

# The folder with tarnwick-desktop and tarnwick of a build or an app folder.
bundle_of() {
  local dir
  dir="$(cd "$1" && pwd)"
  for candidate in "$dir/Tarnwick.app/Contents/MacOS" "$dir/Contents/MacOS" "$dir"; do
    if [ -x "$candidate/tarnwick-desktop" ] && [ -x "$candidate/tarnwick" ]; then
      echo "$candidate"
      return
    fi
  done
  echo "no Tarnwick.app in $1" >&2
  exit 2
}

bundles=("$(bundle_of "$build_arg")")
names=("this")
if [ -n "$against" ]; then
  bundles+=("$(bundle_of "$against")")
  names+=("against")
fi

work="$(mktemp -d /tmp/tarnwick-desktop-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export NO_AT_BRIDGE=1

# One project folder per size; each program has its own data folder per
# size, in which the project is the only one registered.
for size in "${sizes[@]}"; do
  python3 "$here/make_project.py" "${bundles[0]}/tarnwick" "$work/project-$size" "$size"
  for b in "${!bundles[@]}"; do
    TARNWICK_DATA_DIR="$work/data-$b-$size/io.tarnwick.desktop" \
      "${bundles[$b]}/tarnwick" project register --path "$work/project-$size" >/dev/null
  done
done

# One display and one session bus for every run, as a desktop would have.
# Each line: program index, size, milliseconds.
plan=()
for b in "${!bundles[@]}"; do
  for size in "${sizes[@]}"; do plan+=("$b:$size:${bundles[$b]}/tarnwick-desktop:$work/data-$b-$size"); done
done
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  runs=$1; shift
  once() {
    IFS=: read -r b size program data <<<"$1"
    XDG_DATA_HOME="$data" TARNWICK_EXIT_AFTER_FIRST_PROBE=1 "$program" 2>/dev/null |
      sed -n "s/.*startup_to_rendered_ms=/startup_ms $b $size /p"
  }
  for entry in "$@"; do once "$entry" >/dev/null; done
  for _ in $(seq 1 "$runs"); do
    for entry in "$@"; do once "$entry"; done
  done' _ "$runs" "${plan[@]}" >"$work/times" 2>"$work/session.err" || {
  cat "$work/session.err" >&2
  exit 1
}

python3 - "$work/times" "${names[*]}" "${sizes[*]}" <<'PY'
import statistics, sys
# The session bus's own services share the output: keep the marked lines.
names, sizes = sys.argv[2].split(), [int(s) for s in sys.argv[3].split()]
times = {}
for line in open(sys.argv[1]):
    if line.startswith("startup_ms "):
        _, b, size, ms = line.split()
        times.setdefault((int(b), int(size)), []).append(float(ms))
for b, name in enumerate(names):
    medians = {}
    for size in sizes:
        got = times.get((b, size), [])
        if not got:
            print(f"{name:8} {size:>6} tickets: no run printed a start-up time")
            continue
        medians[size] = statistics.median(got)
        print(f"{name:8} {size:>6} tickets: runs {len(got)}: median {medians[size]:.2f} ms, "
              f"min {min(got):.2f}, max {max(got):.2f}")
    if len(sizes) > 1 and sizes[0] in medians and sizes[-1] in medians:
        print(f"{name:8} ratio {sizes[-1]} / {sizes[0]}: {medians[sizes[-1]] / medians[sizes[0]]:.2f}x")
PY
