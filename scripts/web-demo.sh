#!/usr/bin/env bash
# Opens the desktop page in Chromium on the browser test host, on a seeded
# demo project, and leaves a screenshot in the build folder. Headed when
# there is a display; pass --once to end after the screenshot.
#   bash scripts/web-demo.sh [build/default] [--once]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/default
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
cmake --build "$build" --target tarnwick-web-host
export TARNWICK_WEB_HOST="$PWD/$build/tests/web_host/tarnwick-web-host"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export TARNWICK_HEADED=1; fi
shot="$PWD/$build/web-demo.png"
cd web
exec node tests/harness/run.mjs demo "$@" "$shot"
