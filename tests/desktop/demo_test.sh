#!/usr/bin/env bash
# Runs the demo that `make run` runs, as on a machine without a display (it
# then starts the program under Xvfb itself), with its screenshot in a
# folder of the test's own. Fails unless the demo ends with status 0, the
# page's probe names the demo's three tickets and the screenshot shows more
# than an empty window.
#   demo_test.sh scripts/demo.sh <build folder>
set -uo pipefail
demo=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- the demo's output"; cat "$work/out"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY timeout 240 bash "$demo" "$build" "$work/shot.png" >"$work/out" 2>&1
code=$?
[ "$code" -eq 0 ] || fail "the demo ended with status $code"

probe=$(sed -n 's/^TARNWICK_LOCAL_DIAGNOSTIC visible_ui_probe=//p' "$work/out" | head -n 1)
[ -n "$probe" ] || fail "no visible_ui_probe line"
python3 - "$probe" <<'PY' || fail "the probe does not name the demo's tickets"
import json, sys
probe = json.loads(sys.argv[1])
assert sorted(probe["rowTitles"]) == ["Fix the login form", "Sketch the board view", "Write the release notes"], probe
PY

[ -s "$work/shot.png" ] || fail "no screenshot"
# The menu bar over an empty page has a few hundred colours; the board, its
# cards and their text have thousands.
colours=$(identify -format "%k" "$work/shot.png") || fail "the screenshot is no picture"
[ "$colours" -ge 1000 ] || fail "the screenshot is blank: $colours colours"
echo "demo: ok ($colours colours, $(grep startup_to_rendered_ms "$work/out"))"
