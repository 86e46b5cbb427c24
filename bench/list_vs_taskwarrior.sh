#!/usr/bin/env bash
# `ticket list` beside Taskwarrior's `task export` of the same tickets, both
# held to the same two cores, in one hyperfine run. Each ticket has a title,
# a one-paragraph description and one of six labels, and is made through the
# tool (`ticket create`); the same tickets go into Taskwarrior with
# `task import` (the description as the task's, the paragraph as an
# annotation, the label as a tag).
#
# It needs Taskwarrior (`task`, 2.6 in Debian) and hyperfine, which are
# measuring tools, not build dependencies: without them it says so and
# skips.
#
# usage: bench/list_vs_taskwarrior.sh [BUILD_DIR] [COUNT] [CORES]
#   BUILD_DIR  a build folder holding app/tarnwick (default: build/default)
#   COUNT      tickets (default: 10000)
#   CORES      the cores for taskset (default: 0,1)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../build/default}"
count="${2:-10000}"
cores="${3:-0,1}"
for tool in task hyperfine taskset; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (apt-get install taskwarrior hyperfine)"
    exit 0
  fi
done
binary="$(cd "$build" && pwd)/app/tarnwick"
work="$(mktemp -d /tmp/tarnwick-vs-task.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export TARNWICK_DATA_DIR="$work/data"
project="$work/project"
mkdir -p "$project"
"$binary" project init --name Bench --key TW --path "$project" >/dev/null
labels=(bug docs ui backend perf infra)
for label in "${labels[@]}"; do "$binary" label add --slug "$label" --name "${label^}" --path "$project" >/dev/null; done

words=(login page crash render button cache sync folder error timeout layout import export filter search board
  label theme update drag column report retry token)
create() {
  local i
  for ((i = $1; i < $2; i++)); do
    "$binary" ticket create --path "$project" --title "${words[i % 24]} ${words[(i / 24) % 24]} ${words[(i * 7) % 24]} $i" \
      --description "When the ${words[(i * 5) % 24]} of the ${words[(i * 3) % 24]} runs during a ${words[(i * 11) % 24]}, \
the ${words[(i * 13) % 24]} shows stale data until the window is reloaded; seen on ticket $i after a \
${words[(i * 17) % 24]} with many tickets open, and reproducible about one time in ten." \
      --label "${labels[i % 6]}" >/dev/null
  done
}
# Four writers at once: keys minted by the tool never collide.
quarter=$(((count + 3) / 4))
for k in 0 1 2 3; do
  start=$((k * quarter))
  end=$(((k + 1) * quarter < count ? (k + 1) * quarter : count))
  create "$start" "$end" &
done
wait

# The same tickets as Taskwarrior's import records, read from the files.
printf 'data.location=%s\nconfirmation=off\nverbose=nothing\nhooks=off\n' "$work/taskdata" >"$work/taskrc"
mkdir -p "$work/taskdata"
export TASKRC="$work/taskrc"
python3 - "$project/.tarnwick/tickets" "$work/import.json" <<'PY'
import json, os, re, sys, uuid
tickets, out = sys.argv[1], []
for key in sorted(os.listdir(tickets)):
    text = open(os.path.join(tickets, key, "ticket.md"), encoding="utf-8").read()
    front, body = text.split("---\n", 2)[1:]
    field = lambda name: re.search(r"^%s: (.*)$" % name, front, re.M).group(1)
    entry = re.sub(r"[-:]", "", field("created_at"))[:15] + "Z"
    out.append({"uuid": str(uuid.uuid4()), "description": field("title"), "status": "pending", "entry": entry,
                "tags": [re.search(r"^  - (.*)$", front, re.M).group(1)],
                "annotations": [{"entry": entry, "description": body.strip().split("\n\n")[0]}]})
json.dump(out, open(sys.argv[2], "w"))
PY
task import "$work/import.json" >/dev/null

echo "$(ls "$project/.tarnwick/tickets" | wc -l) tickets, $(task export | grep -c '"uuid"') tasks, on cores $cores"
hyperfine -N --warmup 3 --runs 20 \
  "taskset -c $cores task export" \
  "taskset -c $cores $binary ticket list --path $project"
