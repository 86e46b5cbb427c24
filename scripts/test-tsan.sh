#!/usr/bin/env bash
# Builds the multi-threaded suites with ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
suites=(core_index_test core_storage_test engine_test watcher_test registry_test preferences_test app_state_test)
cmake --preset tsan >/dev/null
available=$(cmake --build --preset tsan --target help | sed -n 's/^\([a-z_]*_test\):.*/\1/p')
targets=()
for s in "${suites[@]}"; do
  if grep -qx "$s" <<<"$available"; then targets+=("$s"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no multi-threaded suites to run under ThreadSanitizer"
  exit 0
fi
cmake --build --preset tsan --target "${targets[@]}"
regex=$(IFS='|'; echo "${targets[*]}")
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -R "^($(sed 's/_test//g' <<<"$regex"))\\." --no-tests=error
