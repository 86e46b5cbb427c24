#!/usr/bin/env bash
# Dependencies point one way: support <- core <- workspace services <- cli,
# and support <- privileged <- platform.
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
check src/support "core|testing|$services|cli"
check src/core "$services|cli"
for s in engine registry preferences app_state watcher platform; do check "src/$s" cli; done
# The administrator prompt stands on support alone: the installer and the
# bundle replacement call it, never the other way round.
check src/privileged "core|engine|registry|preferences|app_state|watcher|platform|cli"

exit $status
