#!/usr/bin/env bash
# Benchmarks of the command line tool on generated projects, each against
# its floor:
#   ticket list            vs reading and SHA-256 hashing every ticket file
#   ticket show            (one ticket: should not grow with the project)
#   ticket create / edit   vs one durable write (temporary file, sync,
#                          rename, folder sync) of a ticket's size
# Every figure is the median wall time of whole process runs, so the tool
# and its floors both pay for starting a process.
#
# usage: bench/cli_bench.sh [BUILD_DIR] [SIZES...]
#   BUILD_DIR  a build folder holding app/tarnwick; built Release when absent
#              (default: build-bench under the source folder)
#   SIZES      ticket counts of the generated projects (default: 100 1000 10000)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(dirname "$here")"
build="${1:-$source_dir/build-bench}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 1000 10000)

if [ ! -x "$build/app/tarnwick" ]; then
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" --target tarnwick >/dev/null
fi
work="$(mktemp -d /tmp/tarnwick-cli-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/cli_baseline" "$here/cli_baseline.cc" -lcrypto

export TARNWICK_DATA_DIR="$work/data"
python3 - "$build/app/tarnwick" "$work" "$here/make_project.py" "${sizes[@]}" <<'PY'
import os
import statistics
import subprocess
import sys
import time

binary, work, generator, sizes = sys.argv[1], sys.argv[2], sys.argv[3], [int(s) for s in sys.argv[4:]]
baseline = os.path.join(work, "cli_baseline")
letters = "abcdefghijkmnpqrstuvwxyz"


def median_ms(make_args, runs):
    times = []
    for i in range(runs):
        args = make_args(i)
        start = time.perf_counter()
        done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        times.append((time.perf_counter() - start) * 1000)
        if done.returncode != 0:
            sys.exit("failed: %s\n%s" % (" ".join(args), done.stderr.decode()))
    return statistics.median(times)


print("%-8s %-22s %10s %10s %7s" % ("tickets", "command", "median ms", "floor ms", "ratio"))
for count in sizes:
    project = os.path.join(work, "p%d" % count)
    subprocess.run([sys.executable, generator, binary, project, str(count)], check=True)
    tickets = os.path.join(project, ".tarnwick", "tickets")
    middle = count // 2
    key = "TW-%d%s" % (middle, letters[middle % len(letters)])
    ticket_size = os.path.getsize(os.path.join(tickets, key, "ticket.md"))
    runs = 11 if count >= 10000 else 21
    hashed = median_ms(lambda i: [baseline, "hash", tickets], runs)
    written = median_ms(lambda i: [baseline, "write", os.path.join(tickets, key, "floor.txt"), str(ticket_size)], 31)
    rows = [
        ("ticket list", median_ms(lambda i: [binary, "ticket", "list", "--path", project], runs), hashed),
        ("ticket show", median_ms(lambda i: [binary, "ticket", "show", key, "--path", project], 31), None),
        ("ticket create", median_ms(lambda i: [binary, "ticket", "create", "--path", project, "--title",
                                               "Bench %d" % i, "--label", "bug"], 31), written),
        ("ticket edit --comment", median_ms(lambda i: [binary, "ticket", "edit", key, "--path", project,
                                                       "--comment", "Bench comment %d" % i], 31), written),
        ("floor: read+hash all", hashed, None),
        ("floor: durable write", written, None),
    ]
    for name, ms, floor in rows:
        if floor is None:
            print("%-8d %-22s %10.1f %10s %7s" % (count, name, ms, "", ""))
        else:
            print("%-8d %-22s %10.1f %10.1f %6.2fx" % (count, name, ms, floor, ms / floor))
PY
