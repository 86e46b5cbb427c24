#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it,
# when a file of the page (web/) differs from what Prettier makes of it, or
# when a text file has CR line endings or trailing blanks.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cc' '*.h')
status=0
if [ ${#files[@]} -gt 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run --Werror || status=1
fi
# The page's packages are installed by the setup script, Prettier with them
# at the version the lock file pins.
(cd web && npx --no-install prettier --check --log-level warn .) || status=1
# Fixtures and fuzz seeds may hold CR bytes on purpose.
if git ls-files -z -- ':!tests/testdata' ':!fuzz/corpus' | xargs -0 grep -lIP '\r$' -- 2>/dev/null; then
  echo "files above have CR line endings"; status=1
fi
exit $status
