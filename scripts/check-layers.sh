#!/usr/bin/env bash
# Dependencies point one way: support <- core <- workspace services <- cli
# and the desktop (shell <- zoom <- lib; shell <- shell_gtk; app/desktop over
# both), and support <- privileged <- platform.
# Fails when a file includes a header from a layer above its own, or when
# anything in src/ or app/ but the desktop's own GTK side (src/shell_gtk)
# touches GTK or WebKit.
# The update and star-count modules stand on support, core and platform only
# (and on each other); their tests may also use the test helpers. The update
# client and the bundle replacement may also use the administrator prompt.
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
# Fails when a file under $1 includes one of our headers from a folder other
# than those in $2 (tests and test support headers may add testing).
allow_only() {
  local dir=$1 allowed=$2
  [ -d "$dir" ] || return 0
  local hits
  hits=$(grep -rnE '#include "[a-z_0-9]+/' "$dir" --include='*.h' --include='*.cc' |
    grep -vE "#include \"($allowed)/" |
    grep -vE '(_test\.cc|_test_support\.h):[0-9]+:#include "testing/' || true)
  if [ -n "$hits" ]; then
    echo "$dir may include only from ($allowed):"
    echo "$hits"
    status=1
  fi
}
services='engine|registry|preferences|data_folder|app_state|watcher|platform|handoff|privileged'
desktop='shell|lib|shell_gtk'
check src/support "core|testing|$services|cli|$desktop"
check src/core "$services|cli|$desktop"
# Within core only the tests and their helpers (*_test.cc, *_test_support.h)
# may use the test library.
hits=$(grep -rnE '#include "testing/' src/core --include='*.h' --include='*.cc' |
  grep -vE '(_test\.cc|_test_support\.h):[0-9]+:' || true)
if [ -n "$hits" ]; then
  echo "src/core may include testing/ only in its tests:"
  echo "$hits"
  status=1
fi
for s in engine registry preferences data_folder app_state watcher platform handoff; do check "src/$s" "cli|$desktop"; done
check src/shell "engine|registry|preferences|data_folder|app_state|watcher|platform|handoff|privileged|cli|lib|shell_gtk"
check src/lib "cli|shell_gtk"
# The GTK side is a transport under the shell's neutral core: it knows the
# shell and nothing of the commands, the store's services or the updater.
allow_only src/shell_gtk "support|core|shell|zoom|shell_gtk"
# The zoom stands on the shell's seams alone; the command layer uses it.
check src/zoom "engine|registry|preferences|data_folder|app_state|watcher|platform|handoff|privileged|cli|lib|shell_gtk"
# The administrator prompt stands on support alone: the installer and the
# bundle replacement call it, never the other way round.
check src/privileged "core|engine|registry|preferences|data_folder|app_state|watcher|platform|handoff|cli|$desktop"
# The library both programs link, and the programs themselves, know nothing
# of GTK or WebKit: the desktop program reaches them through src/shell_gtk.
hits=$(grep -rnE '#include <(gtk|gdk|webkit2|libsoup|jsc)/' src app --include='*.h' --include='*.cc' |
  grep -v '^src/shell_gtk/' || true)
if [ -n "$hits" ]; then
  echo "only src/shell_gtk/ may include GTK or WebKit headers:"
  echo "$hits"
  status=1
fi

update_layer='support|core|platform|update|https|github|github_client'
for s in update https github github_client; do allow_only "src/$s" "$update_layer"; done
# The update client and the bundle replacement add the administrator prompt.
install_layer='support|core|platform|privileged|update|https|update_client|bundle_replace'
for s in update_client bundle_replace; do allow_only "src/$s" "$install_layer"; done
exit $status
