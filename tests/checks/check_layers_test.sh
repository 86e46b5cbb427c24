#!/usr/bin/env bash
# scripts/check-layers.sh on a copy of the sources: it passes them as they
# are, and refuses each planted fault with the words that name it, the file
# left as it was otherwise.
#   check_layers_test.sh SOURCE_ROOT
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$root/scripts/check-layers.sh" "$work/scripts/"
cp "$root/README.md" "$work/"
cp -r "$root/src" "$root/app" "$root/tests" "$root/bench" "$root/fuzz" "$work/"
status=0

if ! out=$(bash "$work/scripts/check-layers.sh" 2>&1); then
  echo "FAIL: the sources as they are were refused:"
  echo "$out"
  exit 1
fi

# name | file | line appended to it | what the refusal says
cases=(
  "a .. after the first folder|src/core/ticket/ticket.cc|#include \"core/../engine/project_engine.h\"|never a relative path nor a . or .. in it"
  "a . inside the path|src/engine/project_engine.cc|#include \"engine/./coalescer.h\"|never a relative path nor a . or .. in it"
  "a path from the includer's folder|src/cli/run.cc|#include \"../lib/command_table.h\"|never a relative path nor a . or .. in it"
  "a folder of ours in angle brackets|src/core/ticket/ticket.cc|#include <engine/project_engine.h>|includes of ours are quoted, never in angle brackets"
  "a folder the rule does not name|src/core/ticket/ticket.cc|#include \"core/storage/atomic_write.h\"|may include of core only from"
  "GTK outside the GTK side|src/shell/shell_core.cc|#include <gtk/gtk.h>|only src/shell_gtk/ may include GTK or WebKit headers"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name file line expected <<<"$entry"
  [ -f "$work/$file" ] || { echo "FAIL: $name: no file $file to plant it in"; status=1; continue; }
  cp "$work/$file" "$work/$file.kept"
  printf '%s\n' "$line" >>"$work/$file"
  if out=$(bash "$work/scripts/check-layers.sh" 2>&1); then
    echo "FAIL: $name: passed"
    status=1
  elif ! grep -qF -- "$expected" <<<"$out" || ! grep -qF -- "$file:" <<<"$out"; then
    echo "FAIL: $name: refused without saying \"$expected\" of $file:"
    echo "$out"
    status=1
  else
    echo "ok: $name"
  fi
  mv "$work/$file.kept" "$work/$file"
done

# The README's "May include" column drifted from the rules.
# drift NAME SED_EXPRESSION EXPECTED: README.md changed by the expression is
# refused with words that hold EXPECTED.
cp "$work/README.md" "$work/README.md.kept"
drift() {
  local name=$1 expression=$2 expected=$3 out
  sed -i "$expression" "$work/README.md"
  if cmp -s "$work/README.md" "$work/README.md.kept"; then
    echo "FAIL: $name: the expression changed nothing in README.md"
    status=1
  elif out=$(bash "$work/scripts/check-layers.sh" 2>&1); then
    echo "FAIL: $name: passed"
    status=1
  elif ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAIL: $name: refused without saying \"$expected\":"
    echo "$out"
    status=1
  else
    echo "ok: $name"
  fi
  cp "$work/README.md.kept" "$work/README.md"
}
drift "a folder left out of a list" 's/| `support`, `core`, `engine` |$/| `support`, `core` |/' \
  "the row of src/watcher/ says it may include (core support), its rule in scripts/check-layers.sh (core engine support)"
drift "a \"but\" left out" 's/| the floors above but `attachments` |/| the floors above |/' \
  "the row of src/core/index/ says it may include (attachments attribution"
drift "a row gone" '/^| `src\/zoom\/`/d' "the rule of src/zoom/ has no row in README.md's layout table"
drift "words the check cannot read" 's/| `error`, `yaml` |$/| `error`, `yaml`, and more |/' \
  'says "`error`, `yaml`, and more", which names no folders'
exit $status
