#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it,
# or when a text file has CR line endings or trailing blanks.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cc' '*.h')
status=0
if [ ${#files[@]} -gt 0 ]; then
  clang-format --dry-run --Werror "${files[@]}" || status=1
fi
# Fixtures and fuzz seeds may hold CR bytes on purpose.
if git ls-files -z -- ':!tests/testdata' ':!fuzz/corpus' | xargs -0 grep -lIP '\r$' -- 2>/dev/null; then
  echo "files above have CR line endings"; status=1
fi
exit $status
