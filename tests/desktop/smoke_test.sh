#!/usr/bin/env bash
# Starts the desktop program from its bundle under Xvfb on a seeded project
# and lets it end itself after the page first reports what it rendered.
set -uo pipefail
bundle=$1
program="$bundle/Contents/MacOS/tarnwick-desktop"
tool="$bundle/Contents/MacOS/tarnwick"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- standard output"; cat "$work/out"; echo "--- standard error"; cat "$work/err"; exit 1; }

# The command line tool registers the project where the desktop looks.
export XDG_DATA_HOME="$work/data"
export TARNWICK_DATA_DIR="$work/data/io.tarnwick.desktop"
mkdir -p "$work/project"
(
  cd "$work/project" &&
    "$tool" project init --name "Smoke" --key SMK >/dev/null &&
    "$tool" ticket create --title "First ticket" >/dev/null &&
    "$tool" ticket create --title "Zweites Ticket – ä" >/dev/null
) || { echo "FAIL: seeding the project"; exit 1; }
unset TARNWICK_DATA_DIR

: >"$work/out"
: >"$work/err"
TARNWICK_EXIT_AFTER_FIRST_PROBE= timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$program" >"$work/out" 2>"$work/err"
code=$?
[ "$code" -eq 0 ] || fail "the program ended with status $code"

probe=$(sed -n 's/^TARNWICK_LOCAL_DIAGNOSTIC visible_ui_probe=//p' "$work/out")
[ -n "$probe" ] || fail "no visible_ui_probe line"
grep -qE '^TARNWICK_LOCAL_DIAGNOSTIC startup_to_rendered_ms=[0-9]+\.[0-9]{2}$' "$work/out" ||
  fail "no startup_to_rendered_ms line"
python3 - "$probe" <<'PY' || fail "the probe is not what the page shows"
import json, sys
probe = json.loads(sys.argv[1])
assert list(probe) == ["projectId", "rowCount", "rowTitles", "lastSequence", "viewportWidth", "viewportHeight"], probe
assert probe["rowCount"] == 2, probe
assert sorted(probe["rowTitles"]) == ["First ticket", "Zweites Ticket – ä"], probe
assert probe["viewportWidth"] > 700 and probe["viewportHeight"] > 500, probe
PY
echo "smoke: ok ($(grep startup_to_rendered_ms "$work/out"))"
