#!/usr/bin/env bash
# Builds the multi-threaded suites with ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each entry: test program, and optionally ":" and a GoogleTest filter.
suites=(core_index_test "core_storage_test:*Race*" engine_test watcher_test registry_test app_state_test
  update_test github_test github_client_test update_client_test
  "https_loopback_test:StarLoopbackTest.*-*RealWaitLimit*" "update_client_loopback_test:-*RealValue*")
cmake --preset tsan >/dev/null
available=$(cmake --build --preset tsan --target help | sed -n 's/^\([a-z_]*_test\):.*/\1/p')
targets=()
declare -A filters=()
for entry in "${suites[@]}"; do
  s=${entry%%:*}
  if [ "$entry" != "$s" ]; then filters[$s]=${entry#*:}; fi
  if grep -qx "$s" <<<"$available"; then targets+=("$s"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no multi-threaded suites to run under ThreadSanitizer"
  exit 0
fi
cmake --build --preset tsan --target "${targets[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export TARNWICK_SOURCE_DIR="$(pwd)"
status=0
for t in "${targets[@]}"; do
  binary=$(find build/tsan -type f -name "$t" -perm -u+x | head -n 1)
  echo "== $t under ThreadSanitizer"
  (cd "$(dirname "$binary")" && "./$t" --gtest_brief=1 --gtest_filter="${filters[$t]:-*}") || status=1
done
exit $status
