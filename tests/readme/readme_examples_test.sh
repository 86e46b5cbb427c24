#!/usr/bin/env bash
# Runs the command line examples of README.md ("The command line tool"), in
# order, in one shell in a temporary folder that stands for the repository's
# root, against the tool just built. Where an example shows the key DEMO-1k
# or <uuid>, the key and id an earlier command printed are put in; the files
# and folders the examples name (screenshot.png, docs/plan.md, a project at
# ../other) are made just before the first example that names them. Each
# example must exit 0 and print JSON.
#   readme_examples_test.sh README.md <folder of the built tarnwick>
set -uo pipefail
readme=$1
tool_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/out" ] && { echo "--- standard output"; cat "$work/out"; }
  [ -f "$work/err" ] && { echo "--- standard error"; cat "$work/err"; }
  exit 1
}

# The fenced shell blocks of the section, one command a line.
mapfile -t examples < <(awk '
  /^## / { inside = ($0 == "## The command line tool") }
  inside && /^```/ { fenced = !fenced; next }
  inside && fenced && NF { print }
' "$readme")
[ "${#examples[@]}" -gt 0 ] || fail "no examples under \"The command line tool\" in $readme"

# The repository's root as the examples see it: the tool where the build
# leaves it. The registry is the test's own.
root="$work/repo"
mkdir -p "$root/build/default"
ln -s "$tool_dir" "$root/build/default/app"
export TARNWICK_DATA_DIR="$work/data"
export HOME="$work/home"
mkdir -p "$HOME"
tiny_png='iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='

cd "$root"
key=
id=
ran=0
for example in "${examples[@]}"; do
  # The build is the one under test; nothing is built here.
  case $example in make\ *) continue ;; esac
  line=$example
  if [[ $line == *DEMO-1k* ]]; then
    [ -n "$key" ] || fail "\"$example\" needs a key, and no earlier example printed one"
    line=${line//DEMO-1k/$key}
  fi
  if [[ $line == *"<uuid>"* ]]; then
    [ -n "$id" ] || fail "\"$example\" needs an id, and no earlier example printed one"
    line=${line//<uuid>/$id}
  fi
  if [[ $line == *screenshot.png* && ! -e screenshot.png ]]; then
    base64 -d <<<"$tiny_png" >screenshot.png
  fi
  if [[ $line == *docs/plan.md* && ! -e docs/plan.md ]]; then
    mkdir -p docs && printf '# Plan\n\nFix the login form first.\n' >docs/plan.md
  fi
  if [[ $line == *../other* && ! -e ../other ]]; then
    # A project of its own, made with a registry that is not the test's.
    mkdir -p ../other &&
      (cd ../other && TARNWICK_DATA_DIR="$work/elsewhere" "$tool_dir/tarnwick" project init --name Other --key OTH) \
        >/dev/null || fail "making the project at ../other"
  fi
  echo "+ $line"
  # In this shell, so that cd and export carry to the next example.
  eval "$line" >"$work/out" 2>"$work/err" || fail "\"$example\" ended with status $?"
  cat "$work/out"
  if [[ $line == tarnwick\ * ]]; then
    ran=$((ran + 1))
    found=$(python3 - "$work/out" <<'PY'
import json, sys
printed = json.load(open(sys.argv[1]))
# A ticket the command wrote or showed: its key and id.
ticket = printed.get("ticket") if isinstance(printed, dict) else None
if isinstance(ticket, dict) and isinstance(ticket.get("key"), str) and isinstance(ticket.get("id"), str):
    print(ticket["key"], ticket["id"])
PY
    ) || fail "\"$example\" did not print JSON"
    if [ -n "$found" ] && [ -z "$key" ]; then read -r key id <<<"$found"; fi
  fi
done
[ "$ran" -gt 0 ] || fail "no tarnwick example ran"
[ "$(command -v tarnwick)" = "$root/build/default/app/tarnwick" ] || fail "the examples did not call the tool just built"
echo "readme examples: ok ($ran commands)"
