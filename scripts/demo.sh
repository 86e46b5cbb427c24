#!/usr/bin/env bash
# Runs the command line tool on a demo project in a temporary folder.
set -euo pipefail
build=${1:-build/default}
tool="$build/app/tarnwick"
if [ ! -x "$tool" ]; then
  echo "Built the library; the command line tool is not part of this build yet."
  exit 0
fi
demo=$(mktemp -d)
export TARNWICK_DATA_DIR="$demo/data"
echo "+ tarnwick help" && "$tool" help | head -n 5
echo "+ tarnwick project init --path $demo/demo --name Demo --key DEMO"
"$tool" project init --path "$demo/demo" --name Demo --key DEMO || true
echo "+ tarnwick project show --path $demo/demo"
"$tool" project show --path "$demo/demo" || true
