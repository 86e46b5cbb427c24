#!/usr/bin/env bash
# Dependencies point one way: support <- core <- workspace services <- cli
# and the desktop (shell, lib), and support <- privileged <- platform.
# Fails when a file includes a header from a layer above its own.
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
desktop='shell|lib'
check src/support "core|testing|$services|cli|$desktop"
check src/core "$services|cli|$desktop"
for s in engine registry preferences app_state watcher platform; do check "src/$s" "cli|$desktop"; done
check src/lib cli
# The administrator prompt stands on support alone: the installer and the
# bundle replacement call it, never the other way round.
check src/privileged "core|engine|registry|preferences|app_state|watcher|platform|cli|$desktop"

exit $status
