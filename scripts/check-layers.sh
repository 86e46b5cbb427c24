#!/usr/bin/env bash
# Dependencies point one way. Each folder below names the folders of ours
# its code may include, the same list the README's layout table gives, from
# the bottom up: support <- core <- the workspace services (engine, watcher,
# registry, preferences, data_folder, app_state) <- the command line tool and
# the desktop (shell <- zoom <- lib; shell <- shell_gtk; app/ over both), and
# beside them the administrator prompt, the platform, the hand-offs and the
# update and star-count side.
# Tests and their helpers (*_test.cc, *_test_support.h) may also include
# src/testing/, and the extra folders a rule names for them.
# Fails when a file includes from a folder its rule does not name, includes
# by a relative path or with a . or .. in its path, names a folder of ours in
# angle brackets, when anything in src/ or app/ but the desktop's own GTK
# side (src/shell_gtk) touches GTK or WebKit, or when the README's layout
# table says otherwise than the rules.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# includes DIR PREFIX ALLOWED TEST_ALLOWED WHAT: fails when a file under DIR
# includes "PREFIX<folder>/" for a folder that is neither DIR's own nor in
# ALLOWED, nor, for tests and their helpers, in TEST_ALLOWED (both lists
# separated by "|"); WHAT names the folders the rule is about.
includes() {
  local dir=$1 prefix=$2 allowed=$3 test_allowed=$4 what=$5
  [ -d "$dir" ] || { echo "check-layers: no folder $dir"; status=1; return 0; }
  local self
  self=$(basename "$dir")
  local hits
  hits=$(grep -rnE "#include \"$prefix[a-z_0-9]+/" "$dir" --include='*.h' --include='*.cc' |
    grep -vE "#include \"$prefix(${allowed:+$allowed|}$self)/" |
    grep -vE "(_test\.cc|_test_support\.h):[0-9]+:#include \"$prefix(${test_allowed:-\$^})/" || true)
  if [ -n "$hits" ]; then
    echo "$dir may include ${prefix:+of $what }only from (${allowed:-nothing of $what}):"
    echo "$hits"
    status=1
  fi
}

# rule DIR ALLOWED [TEST_EXTRA]: ALLOWED and TEST_EXTRA are lists of folder
# names separated by spaces; a folder may always include itself.
rule() {
  local extra
  extra=$(echo ${3:-} | tr ' ' '|')
  declared+=("$1|$(echo $2)")
  includes "$1" "" "$(echo $2 | tr ' ' '|')" "testing${extra:+|$extra}" ours
}
declared=()

rule src/support ""
rule src/core "support"

# core's modules stand on floors of their own, in the order of their
# libraries' dependencies (src/core/*/CMakeLists.txt), from the bottom up:
# error <- yaml <- ticket <- project, attribution <- model <- storage (with
# references beside it) <- attachments, index <- ticket_store,
# attachment_scheme. A module may include the floors below its own.
# core_rule MODULE ALLOWED [TEST_EXTRA]: as rule, for the folders under
# src/core/ and their includes of "core/<module>/".
core_rule() {
  declared+=("src/core/$1|$(echo $2)")
  includes "src/core/$1" "core/" "$(echo $2 | tr ' ' '|')" "$(echo ${3:-} | tr ' ' '|')" core
}
core_rule error ""
core_rule yaml "error"
core_rule ticket "error yaml"
core_rule project "error yaml ticket"
core_rule attribution "error yaml ticket"
core_rule model "error yaml ticket project attribution"
# The tests of references run as an unprivileged user through storage's
# test helper.
core_rule references "" "storage"
core_rule storage "error yaml ticket project attribution model references"
core_rule attachments "error yaml ticket project attribution model references storage"
core_rule index "error yaml ticket project attribution model references storage"
core_rule ticket_store "error yaml ticket project attribution model references storage attachments"
core_rule attachment_scheme "error yaml ticket project attribution model references storage attachments"
rule src/engine "support core"
rule src/watcher "support core engine"
rule src/registry "support core"
rule src/preferences "support core"
rule src/data_folder "core registry preferences"
rule src/app_state "support core engine watcher data_folder" "preferences"
rule src/privileged "support"
rule src/platform "support core privileged"
rule src/handoff "support core"
rule src/cli "support core platform data_folder"
rule src/https ""
rule src/github "support"
rule src/github_client "support github https"
rule src/update "support core"
rule src/bundle_replace "support core privileged"
rule src/update_client "support core platform privileged https update bundle_replace"
rule src/shell "support core"
rule src/zoom "support core shell"
# The command layer stands on everything above but the tool and the GTK side;
# its tests may also read the stores they check.
rule src/lib "support core engine watcher registry preferences data_folder app_state privileged platform
  handoff https github github_client update bundle_replace update_client shell zoom"
# The GTK side is a transport under the shell's neutral core: it knows the
# shell and nothing of the commands, the store's services or the updater.
rule src/shell_gtk "support core shell" "zoom"
rule src/testing "support core engine watcher registry preferences data_folder app_state privileged platform
  handoff https github github_client update bundle_replace update_client shell zoom"
rule app "cli config desktop support lib shell shell_gtk handoff"

# Every folder of src/ has its rule above.
for dir in src/*/; do
  name=$(basename "$dir")
  grep -qE "^rule src/$name " "$0" || { echo "check-layers: src/$name has no rule"; status=1; }
done
for dir in src/core/*/; do
  name=$(basename "$dir")
  grep -qE "^core_rule $name " "$0" || { echo "check-layers: src/core/$name has no rule"; status=1; }
done

# The README's layout table says the same in words, in its "May include"
# column, and the two must not drift apart: each row there reads as a list
# of folders ("`support`, `core`", "nothing of ours", "the floors above but
# `index`" for core's modules, "every folder above but `cli`" for the others)
# and has to name exactly what the folder's rule above allows, each rule a
# row and each row of C++ a rule. A folder's own subfolders that are no
# folder of the table (app/config/) are its own, whatever the rule lists.
compare=$(cat <<'PY'
import re, sys, os

rules = {}
for line in sys.stdin.read().splitlines():
    folder, allowed = line.split("|", 1)
    rules[folder] = set(allowed.split())

rows = []  # (folder, text of its "May include" cell), in table order
in_layout = False
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("## "):
        in_layout = line.strip() == "## Layout"
    m = re.match(r"^\| `([^`]+)/` \|.*\| ([^|]*) \|$", line.rstrip("\n")) if in_layout else None
    if m:
        rows.append((m.group(1), m.group(2).strip()))

def name(folder):
    return os.path.basename(folder)

def is_core_module(folder):
    return folder.startswith("src/core/")

problems = []
seen = []
for folder, cell in rows:
    above = [f for f in seen if is_core_module(f) == is_core_module(folder)]
    seen.append(folder)
    if cell.startswith("(no C++"):
        continue
    named = set(re.findall(r"`([a-z_0-9]+)`", cell))
    if cell in ("nothing of ours", "nothing of core"):
        said = set()
    elif cell.startswith("the floors above") or cell.startswith("every folder above"):
        but = named if " but " in cell else set()
        said = {name(f) for f in above} - but
    elif named and re.fullmatch(r"(`[a-z_0-9]+`(, | and )?)+", cell):
        said = named
    else:
        problems.append(f"README.md: the row of {folder}/ says \"{cell}\", which names no folders this check reads")
        continue
    if folder not in rules:
        problems.append(f"README.md: the row of {folder}/ has no rule in scripts/check-layers.sh")
        continue
    known = {name(f) for f, _ in rows}
    allowed = {n for n in rules[folder] if n in known or not os.path.isdir(os.path.join(folder, n))}
    if said != allowed:
        problems.append(
            f"README.md: the row of {folder}/ says it may include ({' '.join(sorted(said)) or 'nothing'}), "
            f"its rule in scripts/check-layers.sh ({' '.join(sorted(allowed)) or 'nothing'})")
for folder in sorted(set(rules) - {f for f, _ in rows}):
    problems.append(f"scripts/check-layers.sh: the rule of {folder}/ has no row in README.md's layout table")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
)
if ! out=$(printf '%s\n' "${declared[@]}" | python3 -c "$compare" README.md); then
  echo "README.md's \"May include\" column and the rules above disagree:"
  echo "$out"
  status=1
fi

# A relative include ("../x.h", "./x.h") names a file by where the includer
# stands, which the rules above cannot see: an include of ours names its
# file from an include folder of the build (src/, or a program's own). A
# "." or ".." further on ("core/../engine/x.h") is refused alike: the rules
# read the first folder of the path, and ".." leaves it.
hits=$(grep -rnE '#include ["<]([^">]*/)?\.\.?/' src app tests bench fuzz --include='*.h' --include='*.cc' || true)
if [ -n "$hits" ]; then
  echo "includes name their folder, never a relative path nor a . or .. in it:"
  echo "$hits"
  status=1
fi

# The rules read quoted includes only: a folder of ours named in angle
# brackets (<engine/x.h>, which src/ on the include path resolves) would
# pass them by.
ours=$(cd src && ls -d */ | tr -d / | paste -sd '|')
hits=$(grep -rnE "#include <($ours)/" src app tests bench fuzz --include='*.h' --include='*.cc' || true)
if [ -n "$hits" ]; then
  echo "includes of ours are quoted, never in angle brackets:"
  echo "$hits"
  status=1
fi

# The library both programs link, and the programs themselves, know nothing
# of GTK or WebKit: the desktop program reaches them through src/shell_gtk.
hits=$(grep -rnE '#include <(gtk|gdk|webkit2|libsoup|jsc)/' src app --include='*.h' --include='*.cc' |
  grep -v '^src/shell_gtk/' || true)
if [ -n "$hits" ]; then
  echo "only src/shell_gtk/ may include GTK or WebKit headers:"
  echo "$hits"
  status=1
fi
exit $status
