#!/usr/bin/env bash
# Runs the command line tool on a demo project in a temporary folder.
set -euo pipefail
build=${1:-build/default}
tool="$(pwd)/$build/app/tarnwick"
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
export TARNWICK_DATA_DIR="$demo/data"
mkdir -p "$demo/demo"
cd "$demo/demo"
run() { echo "+ tarnwick $*"; "$tool" "$@"; }
run project init --name Demo --key DEMO
run label add --slug bug --name Bug --color red
key=$("$tool" ticket create --title "Fix the login form" --label bug --checklist "Write a failing test" |
  sed -n 's/^  "key": "\(.*\)",$/\1/p')
echo "+ tarnwick ticket create --title \"Fix the login form\" --label bug --checklist \"Write a failing test\"  (made $key)"
run ticket edit "$key" --status in_progress --comment "Reproduced it." --agent-id demo-agent --agent-name "Demo agent" >/dev/null
run ticket list
echo "+ cat .tarnwick/tickets/$key/ticket.md"
cat ".tarnwick/tickets/$key/ticket.md"
