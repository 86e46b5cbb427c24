#!/usr/bin/env bash
# The desktop program's start-up failures: each ends with status 101 and
# one line on standard error.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# No display: GTK cannot start.
env -u DISPLAY -u WAYLAND_DISPLAY "$program" >"$work/out" 2>"$work/err"
code=$?
[ "$code" -eq 101 ] || fail "without a display the status is $code, not 101"
[ "$(cat "$work/err")" = "Tarnwick desktop should run: cannot open display: " ] ||
  fail "without a display standard error says: $(cat "$work/err")"

# A registry that does not parse stops the setup hook and is left as it is.
data="$work/data/io.tarnwick.desktop"
mkdir -p "$data"
printf '{"not": "a list"}\n' >"$data/project-registry.json"
cp "$data/project-registry.json" "$work/registry-before"
XDG_DATA_HOME="$work/data" dbus-run-session -- xvfb-run -a "$program" >"$work/out" 2>"$work/err"
code=$?
[ "$code" -eq 101 ] || fail "with a bad registry the status is $code, not 101"
expected="Failed to setup app: error encountered during setup hook: Project registry is invalid and was left untouched: invalid type: map, expected a sequence"
grep -qxF "$expected" "$work/err" || fail "with a bad registry standard error says: $(cat "$work/err")"
cmp -s "$data/project-registry.json" "$work/registry-before" || fail "the bad registry was changed"

[ $status -eq 0 ] && echo "start-up failures: ok"
exit $status
