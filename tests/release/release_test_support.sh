# Sourced by the release scripts' tests: a work folder removed at the end,
# fail (notes a failure and goes on), and a minisign key pair without a
# password in $work/key.pub and $work/key.sec.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

command -v minisign >/dev/null || { echo "minisign is not installed (scripts/setup.sh installs it)"; exit 1; }
minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null || { echo "minisign could not make a key"; exit 1; }
