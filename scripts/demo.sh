#!/usr/bin/env bash
# Runs the command line tool on a demo project in a temporary folder, then
# opens the desktop program from its bundle on the same project. Without a
# display the program runs under Xvfb and a screenshot of its window is left
# beside the build (demo-screenshot.png), or where the second argument says.
#   scripts/demo.sh [build folder] [screenshot]
set -euo pipefail
build=${1:-build/default}
build=$(cd "$build" && pwd)
shot=${2:-$build/demo-screenshot.png}
case $shot in /*) ;; *) shot="$PWD/$shot" ;; esac
tool="$build/app/tarnwick"
bundle="$build/Tarnwick.app"
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
# The command line tool and the desktop program share one data folder here.
export XDG_DATA_HOME="$demo/data"
export TARNWICK_DATA_DIR="$demo/data/io.tarnwick.desktop"
mkdir -p "$demo/demo"
cd "$demo/demo"
run() { echo "+ tarnwick $*"; "$tool" "$@"; }
run project init --name Demo --key DEMO
run label add --slug bug --name Bug --color red
key=$("$tool" ticket create --title "Fix the login form" --label bug --checklist "Write a failing test" |
  sed -n 's/^  "key": "\(.*\)",$/\1/p')
echo "+ tarnwick ticket create --title \"Fix the login form\" --label bug --checklist \"Write a failing test\"  (made $key)"
run ticket edit "$key" --status in_progress --comment "Reproduced it." --agent-id demo-agent --agent-name "Demo agent" >/dev/null
"$tool" ticket create --title "Write the release notes" >/dev/null
"$tool" ticket create --title "Sketch the board view" --priority p1 >/dev/null
run ticket list
echo "+ cat .tarnwick/tickets/$key/ticket.md"
cat ".tarnwick/tickets/$key/ticket.md"

[ -x "$bundle/Contents/MacOS/tarnwick-desktop" ] || { echo "(no desktop program in $build)"; exit 0; }
desktop="$bundle/Contents/MacOS/tarnwick-desktop"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "+ $desktop   (close the window to end the demo)"
  "$desktop"
  exit 0
fi

echo "+ $desktop   (no display: under Xvfb, screenshot in $shot)"
export NO_AT_BRIDGE=1
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  desktop=$1 out=$2 shot=$3
  "$desktop" >"$out" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q startup_to_rendered_ms "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # The probe comes once the page has rendered its list; the window paints
  # it a moment later, and on a busy machine several seconds later. So the
  # picture is taken again until two in a row are alike and show more than
  # the menu bar over an empty page (which has a few hundred colours; the
  # board has thousands).
  window=$(xdotool search --name "^Tarnwick$" | head -n 1)
  last=
  settled=
  for _ in $(seq 1 60); do
    import -window "${window:-root}" "$shot.new.png"
    read -r colours pixels < <(identify -format "%k %#" "$shot.new.png")
    mv "$shot.new.png" "$shot"
    if [ "$colours" -ge 1000 ] && [ "$pixels" = "$last" ]; then settled=1; break; fi
    last=$pixels
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  [ -n "$settled" ] || echo "(the window did not settle on a picture of the board; kept the last one)" >&2
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  grep TARNWICK_LOCAL_DIAGNOSTIC "$out" || { cat "$out"; exit 1; }
' _ "$desktop" "$demo/desktop.out" "$shot"
echo "screenshot: $shot"
