#!/usr/bin/env bash
# A coverage-guided fuzzing campaign: builds every fuzz target as a libFuzzer
# program (the preset `fuzz`: clang with ASan, UBSan and the leak check), then
# runs each in turn for a given time over a copy of its corpus, and says what
# each found. The corpus under fuzz/ is never written to; what a run adds is
# in the copy.
#
# usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   SECONDS  how long each target runs (default 60)
#   TARGET   the targets to run, by name (default: all, as fuzzers.txt lists them)
# Everything a run leaves is in build/fuzz/campaign/<target>/: corpus/ (the
# copy, with what the run added), fuzz.log, and any crash-*, leak-*,
# timeout-* or oom-* input that failed. Fails when any target found one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
case "$seconds" in '' | *[!0-9]*) echo "fuzz: SECONDS is a whole number, not \"$seconds\"" >&2; exit 2 ;; esac
build=build/fuzz
campaign=$build/campaign

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers

declare -A programs
names=()
while read -r name program; do
  programs[$name]=$program
  names+=("$name")
done <"$build/fuzzers.txt"
if [ $# -gt 0 ]; then
  for name in "$@"; do
    [ -n "${programs[$name]:-}" ] || { echo "fuzz: no fuzz target $name (see $build/fuzzers.txt)" >&2; exit 2; }
  done
  names=("$@")
fi

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
summary=()
for name in "${names[@]}"; do
  out=$campaign/$name
  rm -rf "$out"
  mkdir -p "$out/corpus"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$out/corpus/"; fi
  seeds=$(find "$out/corpus" -type f | wc -l)
  echo "--- $name: $seconds s over a copy of fuzz/corpus/$name ($seeds inputs)"
  result=ok
  # A hang is an input that takes more than 10 s; memory beyond 2 GB fails too.
  if ! "${programs[$name]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/" "$out/corpus" >"$out/fuzz.log" 2>&1; then
    found=$(find "$out" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) \
      -printf '%f ')
    # A fault in an input of the corpus itself leaves no artifact: the log names it.
    result="FOUND ${found:-a fault in the corpus given (see fuzz.log)}"
    status=1
    tail -n 40 "$out/fuzz.log"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/fuzz.log" | tail -n 1)
  added=$(($(find "$out/corpus" -type f | wc -l) - seeds))
  summary+=("$(printf '%-26s %12s runs %6s new inputs  %s' "$name" "${runs:-?}" "$added" "$result")")
done

echo "--- fuzzed ${#names[@]} targets for $seconds s each (build/fuzz/campaign/)"
printf '%s\n' "${summary[@]}"
exit $status
