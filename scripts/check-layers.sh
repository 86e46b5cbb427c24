#!/usr/bin/env bash
# Dependencies point one way: support <- core <- workspace services <- cli
# and the desktop (shell <- lib <- shell_gtk, app/desktop), and
# support <- privileged <- platform.
# Fails when a file includes a header from a layer above its own, or when
# anything but the desktop's own GTK side touches GTK or WebKit.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
check() {
  local dir=$1 forbidden=$2
  [ -d "$dir" ] || return 0
  local hits
  hits=$(grep -rnE "#include \"($forbidden)/" "$dir" --include='*.h' --include='*.cc' || true)
  if [ -n "$hits" ]; then
    echo "$dir must not include from ($forbidden):"
    echo "$hits"
    status=1
  fi
}
services='engine|registry|preferences|app_state|watcher|platform|privileged'
desktop='shell|lib|shell_gtk'
check src/support "core|testing|$services|cli|$desktop"
check src/core "$services|cli|$desktop"
for s in engine registry preferences app_state watcher platform; do check "src/$s" "cli|$desktop"; done
check src/shell "engine|registry|preferences|app_state|watcher|platform|privileged|cli|lib|shell_gtk"
check src/lib "cli|shell_gtk"
# The administrator prompt stands on support alone: the installer and the
# bundle replacement call it, never the other way round.
check src/privileged "core|engine|registry|preferences|app_state|watcher|platform|cli|$desktop"
# The library both programs link knows nothing of GTK or WebKit.
hits=$(grep -rnE '#include <(gtk|gdk|webkit2|libsoup|jsc)/' src --include='*.h' --include='*.cc' |
  grep -v '^src/shell_gtk/' || true)
if [ -n "$hits" ]; then
  echo "only src/shell_gtk/ may include GTK or WebKit headers:"
  echo "$hits"
  status=1
fi

exit $status
