#!/usr/bin/env bash
# Runs every benchmark program of a build, then the command line benchmarks
# and the page's browser benchmarks, and prints their figures.
#
# usage: scripts/bench.sh [BUILD_DIR] [SIZES...]
#   BUILD_DIR  a build folder configured with TARNWICK_BENCHMARKS=ON
#              (default: build/default, which `make bench` builds whole first)
#   SIZES      ticket counts for bench/cli_bench.sh (default: its own)
# Fails when a benchmark under bench/ has no program in the build, so a
# benchmark that stopped building is never skipped without a word.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
shift || true

status=0
programs=()
for source in bench/*_bench.cc; do
  name=$(basename "$source" .cc)
  program="$build/bench/$name"
  if [ -x "$program" ]; then
    programs+=("$program")
  else
    echo "missing benchmark program: $program (build $build with TARNWICK_BENCHMARKS=ON)" >&2
    status=1
  fi
done
[ $status -eq 0 ] || exit $status

export TARNWICK_SOURCE_DIR="$(pwd)"
for program in "${programs[@]}"; do
  echo "== $(basename "$program")"
  "$program" --benchmark_counters_tabular=true
  echo
done

echo "== bench/cli_bench.sh"
bash bench/cli_bench.sh "$(cd "$build" && pwd)" "$@"

# The page's benchmarks in Chromium (web/bench/*-browser.mjs): each prints its
# figures and fails when one crosses its bound; the others still run.
# The ones on the real command layer run the build's browser test host and
# command line tool.
export TARNWICK_WEB_HOST="$(cd "$build" && pwd)/tests/web_host/tarnwick-web-host"
export TARNWICK_CLI="$(cd "$build" && pwd)/app/tarnwick"
for script in web/bench/*-browser.mjs; do
  echo
  echo "== $script"
  (cd web && node "bench/$(basename "$script")") || status=1
done
exit $status
