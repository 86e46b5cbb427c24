#!/usr/bin/env bash
# One desktop program per data folder, under one session bus and one X
# display: a second start on the same data folder brings the first window to
# the front and ends at once, opening nothing; a start on another data folder
# is a program of its own, whether XDG_DATA_HOME or HOME put it there. A screenshot of the raised window is left where
# TARNWICK_SHOT says, when it is set.
set -uo pipefail
bundle=$1
program="$bundle/Contents/MacOS/tarnwick-desktop"
tool="$bundle/Contents/MacOS/tarnwick"

if [ "${2:-}" != --inside ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A project of its own in $1, registered in the data folder $1/$2, keyed $3.
  seed() {
    mkdir -p "$work/$1/project"
    (
      cd "$work/$1/project" &&
        TARNWICK_DATA_DIR="$work/$1/$2/io.tarnwick.desktop" "$tool" project init --name "Project $1" --key "$3" >/dev/null
    ) || { echo "FAIL: seeding the project in $1"; exit 1; }
  }
  # Two data folders, and two homes with theirs in the usual place below them.
  seed one data PONE
  seed two data PTWO
  seed home-a .local/share HA
  seed home-b .local/share HB
  export NO_AT_BRIDGE=1
  timeout 240 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$bundle" --inside "$work"
  exit $?
fi

work=$3
started=()
finish() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null; done
}
trap finish EXIT
fail() {
  echo "FAIL: $*"
  for out in "$work"/*.out; do echo "--- $(basename "$out")"; cat "$out"; done
  exit 1
}

# Starts the program on the data folder of $1; its output goes to $1.out.
start() {
  XDG_DATA_HOME="$work/$1/data" "$program" >"$work/$1.out" 2>&1 &
  started+=($!)
}
# Starts the program with its home in $1 and no XDG_DATA_HOME: its data
# folder is the usual one of that home.
start_at_home() {
  env -u XDG_DATA_HOME HOME="$work/$1" "$program" >"$work/$1.out" 2>&1 &
  started+=($!)
}
# Waits until the page of the program started on $1 has rendered.
rendered() {
  local pid=$2
  for _ in $(seq 1 1200); do
    grep -q startup_to_rendered_ms "$work/$1.out" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program on $1 ended before its page rendered"
    sleep 0.1
  done
  fail "the page of the program on $1 never rendered"
}
window_of() { xdotool search --sync --onlyvisible --all --pid "$1" --name '^Tarnwick$' | head -n 1; }
# The program windows, top to bottom.
stacking() { xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Tarnwick".*/\1/p' | while read -r w; do printf '%d\n' "$w"; done; }
on_top() { [ "$(stacking | head -n 1)" = "$1" ]; }

start one
first=${started[0]}
rendered one "$first"
# Another data folder: a program of its own, whose window covers the first.
start two
other=${started[1]}
rendered two "$other"
first_window=$(window_of "$first")
other_window=$(window_of "$other")
[ -n "$first_window" ] && [ -n "$other_window" ] && [ "$first_window" != "$other_window" ] ||
  fail "two data folders did not give two windows ($first_window, $other_window)"
xdotool windowraise "$other_window" windowfocus --sync "$other_window"
on_top "$other_window" || fail "the second data folder's window is not on top: $(stacking | tr '\n' ' ')"

# The same data folder again: the first comes to the front, this one ends.
XDG_DATA_HOME="$work/one/data" timeout 60 "$program" >"$work/again.out" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "the second start on one data folder ended with status $code"
! grep -q startup_to_rendered_ms "$work/again.out" || fail "the second start rendered a page of its own"
kill -0 "$first" 2>/dev/null || fail "the first program ended"
for _ in $(seq 1 100); do
  on_top "$first_window" && [ "$(xdotool getwindowfocus -f)" = "$first_window" ] && break
  sleep 0.1
done
on_top "$first_window" || fail "the first window was not raised: $(stacking | tr '\n' ' ') (first $first_window)"
[ "$(xdotool getwindowfocus -f)" = "$first_window" ] || fail "the first window did not get the focus"
[ "$(stacking | wc -l)" -eq 2 ] || fail "the program windows are $(stacking | tr '\n' ' ')"
[ -n "${TARNWICK_SHOT:-}" ] && import -window root "$TARNWICK_SHOT"

# Two homes, two data folders: two programs, though neither names its
# folder by XDG_DATA_HOME.
start_at_home home-a
rendered home-a "${started[-1]}"
start_at_home home-b
rendered home-b "${started[-1]}"
echo "single instance: ok"
