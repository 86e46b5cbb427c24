#!/usr/bin/env bash
# Fails when clang's thread safety analysis finds a member marked
# TW_GUARDED_BY touched without its mutex, a TW_REQUIRES function called
# without it, or a lock not released (support/mutex.h and
# support/writer_first_mutex.h). Only the files that reach one of them are
# read, each on its own and only as far as the analysis needs
# (-fsyntax-only), as many at once as there are cores; the build's own
# compiler (GCC) sees the annotations as nothing.
#
# Runs before the builds: it needs no build folder, only clang and the
# headers the setup script installs.
set -euo pipefail
cd "$(dirname "$0")/.."
clang=${CLANG:-}
if [ -z "$clang" ]; then
  for candidate in clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14; do
    if command -v "$candidate" > /dev/null; then
      clang=$candidate
      break
    fi
  done
fi
[ -n "$clang" ] || { echo "check-thread-safety: no clang++ (scripts/setup.sh installs it)"; exit 1; }
# The files of ours that reach either header, directly or through our own
# headers: a class that guards its members in a header alone (a template,
# instantiated where it is used) is checked in every file that includes it.
# Our headers are named from src/, as the files include them. Read are the
# library's files and the GTK side's none (it needs the toolkit's headers,
# and guards nothing of its own); the tests use the library's locks through
# the same calls, and this clang cannot read all of them (a record made with
# make_shared from its members needs clang 16).
reached=$(printf '%s\n' support/mutex.h support/writer_first_mutex.h)
frontier=$reached
includes() { sed 's|.*|#include "&"|' <<< "$1"; }
while [ -n "$frontier" ]; do
  frontier=$(git grep --untracked -l -F -f <(includes "$frontier") -- 'src/*.h' | sed 's|^src/||' |
    grep -vxF -f <(printf '%s\n' "$reached") || true)
  [ -z "$frontier" ] || reached=$(printf '%s\n%s\n' "$reached" "$frontier")
done
mapfile -t files < <(git grep --untracked -l -F -f <(includes "$reached") -- 'src/*.cc' \
  ':!src/shell_gtk' ':!*_test.cc' ':!*_fuzz.cc')
[ ${#files[@]} -gt 0 ] || exit 0
# The version the build defines for the one file that names it.
flags=(-std=c++20 -Isrc -Werror -Wthread-safety -fsyntax-only '-DTARNWICK_PACKAGE_VERSION="0"')
# The standard headers and the JSON library make up most of what each file
# reads: they are read once, into a precompiled header the files share.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <%s>\n' algorithm chrono condition_variable deque filesystem functional map memory mutex optional \
  string string_view thread variant vector nlohmann/json.hpp > "$work/common.h"
"$clang" -std=c++20 -x c++-header "$work/common.h" -o "$work/common.h.pch"
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$(nproc)" "$clang" "${flags[@]}" -include-pch "$work/common.h.pch" || {
  echo "check-thread-safety: the lock rules above do not hold"
  exit 1
}
