#!/usr/bin/env python3
"""Writes a project folder of N tickets for the command line benchmarks.

The tickets are copies of one seed ticket that the tool itself created and
edited (a description, a checklist, labels, comments), each under its own
key and id, so every file parses exactly as a real one does.

usage: make_project.py TARNWICK_BINARY FOLDER COUNT
"""
import os
import shutil
import subprocess
import sys
import uuid

PROJECT_YAML = """format: tarnwick.project/v1
id: 9a1c3e5f-7b2d-4e6f-8a0b-1c2d3e4f5a6b
name: Bench
key: TW
theme: indigo
created_at: 2026-07-29T09:30:00Z
labels:
  bug:
    name: Bug
    color: red
  docs:
    name: Docs
properties:
  due:
    enabled: true
  estimate:
    enabled: true
    system: duration
"""

DESCRIPTION = (
    "Saving a ticket while the index rebuilds loses the last keystroke.\n\n"
    "Steps: open a project with many tickets, start typing in the description and "
    "trigger a rebuild from the command palette. The saved text misses the last "
    "character about one time in ten.\n"
)


def run(binary, *args):
    subprocess.run([binary, *args], check=True, stdout=subprocess.DEVNULL)


def seed_ticket(binary, folder):
    """Creates and edits one ticket with the tool; its key and text."""
    run(binary, "ticket", "create", "--path", folder, "--title", "Lost keystroke on save", "--label", "bug",
        "--priority", "p2", "--due", "2026-09-01", "--estimate", "4h", "--description", DESCRIPTION,
        "--checklist", "Reproduce with a large project", "--checklist", "Find the racing write",
        "--checklist", "Add a regression test", "--agent-id", "bench", "--agent-name", "Bench")
    tickets = os.path.join(folder, ".tarnwick", "tickets")
    key = next(name for name in os.listdir(tickets) if name.startswith("TW-"))
    for comment in ("Reproduced on 10,000 tickets.", "The rebuild replaces the row after the edit."):
        run(binary, "ticket", "edit", key, "--path", folder, "--comment", comment)
    with open(os.path.join(tickets, key, "ticket.md"), encoding="utf-8") as f:
        text = f.read()
    shutil.rmtree(os.path.join(tickets, key))
    return key, text


def main():
    binary, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if os.path.exists(folder):
        shutil.rmtree(folder)
    tickets = os.path.join(folder, ".tarnwick", "tickets")
    os.makedirs(tickets)
    with open(os.path.join(folder, ".tarnwick", "tarnwick.yaml"), "w", encoding="utf-8") as f:
        f.write(PROJECT_YAML)
    seed_key, text = seed_ticket(binary, folder)
    seed_id = next(line[4:] for line in text.splitlines() if line.startswith("id: "))
    letters = "abcdefghijkmnpqrstuvwxyz"
    for n in range(1, count + 1):
        key = "TW-%d%s" % (n, letters[n % len(letters)])
        body = text.replace("key: " + seed_key + "\n", "key: " + key + "\n", 1)
        body = body.replace("id: " + seed_id + "\n", "id: " + str(uuid.uuid4()) + "\n", 1)
        os.mkdir(os.path.join(tickets, key))
        with open(os.path.join(tickets, key, "ticket.md"), "w", encoding="utf-8") as f:
            f.write(body)


if __name__ == "__main__":
    main()
