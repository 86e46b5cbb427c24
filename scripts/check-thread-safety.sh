#!/usr/bin/env bash
# Fails when clang's thread safety analysis finds a member marked
# TW_GUARDED_BY touched without its mutex, a TW_REQUIRES function called
# without it, or a lock not released (support/mutex.h and
# support/writer_first_mutex.h). Only the files that include one of them are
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
# The files of ours that include either header directly: a class that
# guards its members includes it in its own .cc file too, which is where the
# members are touched.
mapfile -t files < <(git grep --untracked -lE '^#include "support/(mutex|writer_first_mutex)\.h"' -- '*.cc')
[ ${#files[@]} -gt 0 ] || exit 0
flags=(-std=c++20 -Isrc -Werror -Wthread-safety -fsyntax-only)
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
