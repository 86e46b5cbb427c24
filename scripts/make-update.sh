#!/usr/bin/env bash
# Makes an update for the desktop application's updater: the archive of an
# application bundle, its minisign signature and the release manifest.
#
#   scripts/make-update.sh BUNDLE VERSION SECRET_KEY --url URL [--out DIR]
#                          [--notes TEXT] [--platform NAME] [--pub-date RFC3339]
#
#   BUNDLE      the bundle folder, e.g. build/default/Tarnwick.app
#   VERSION     the release's semantic version, without a leading "v"; it
#               must be the bundle's own (CFBundleShortVersionString in its
#               Contents/Info.plist), which the build takes from project()
#   SECRET_KEY  a minisign secret key file (minisign asks for its password
#               when it has one)
#   --url       the https address the archive will be published at
#   --out       where the three files go (default: the working folder)
#   --notes     the release notes (default: none)
#   --platform  the manifest's platform name (default: linux-$(uname -m))
#   --pub-date  the publication time (default: now, UTC)
#
# Writes DIR/NAME.tar.gz (NAME: the bundle's folder name), DIR/NAME.tar.gz.minisig
# and DIR/latest.json. The archive holds the bundle folder itself as its one
# top-level entry (tar -C parent NAME, never "./"), so the updater's entry
# rules accept it. The signature's trusted comment is "version:VERSION": the
# updater refuses an archive whose signature names another release, so an
# older signed archive cannot be served as this one.
set -euo pipefail

usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0" >&2
  exit 2
}

[ $# -ge 3 ] || usage
bundle=$1 version=$2 key=$3
shift 3
url="" out="." notes="" platform="linux-$(uname -m)" pub_date=""
while [ $# -gt 0 ]; do
  case $1 in
    --url) url=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --notes) notes=${2?}; shift 2 ;;
    --platform) platform=${2:?}; shift 2 ;;
    --pub-date) pub_date=${2:?}; shift 2 ;;
    *) usage ;;
  esac
done

die() { echo "make-update: $*" >&2; exit 1; }

[ -n "$url" ] || die "--url is required"
case $url in https://*) ;; *) die "the archive's address must be https: $url" ;; esac
semver='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-((0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*)(\.(0|[1-9][0-9]*|[0-9]*[A-Za-z-][0-9A-Za-z-]*))*))?(\+[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$'
[[ $version =~ $semver ]] || die "not a semantic version (no leading v): $version"
bundle=${bundle%/}
[ -d "$bundle" ] || die "no bundle folder at $bundle"
[ -f "$bundle/Contents/Info.plist" ] || die "$bundle has no Contents/Info.plist"
[ -d "$bundle/Contents/MacOS" ] || die "$bundle has no Contents/MacOS"
# A bundle published under another version than its own installs, starts as
# its own version and is offered again: an update that never ends.
bundle_version=$(python3 - "$bundle/Contents/Info.plist" <<'PY'
import plistlib, sys
try:
    with open(sys.argv[1], "rb") as f:
        version = plistlib.load(f).get("CFBundleShortVersionString")
except Exception as error:
    sys.exit(f"make-update: {sys.argv[1]} does not read as a property list: {error}")
print(version if isinstance(version, str) else "")
PY
) || exit 1
[ -n "$bundle_version" ] || die "$bundle/Contents/Info.plist names no CFBundleShortVersionString"
[ "$bundle_version" = "$version" ] ||
  die "$bundle is version $bundle_version, not $version: publish it as $bundle_version, or build $version and publish that"
[ -f "$key" ] || die "no secret key at $key"
command -v minisign >/dev/null || die "minisign is not installed"
[ -n "$pub_date" ] || pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)

parent=$(cd "$(dirname "$bundle")" && pwd)
name=$(basename "$bundle")
mkdir -p "$out"
archive="$out/$name.tar.gz"
signature="$archive.minisig"

tar -C "$parent" --owner=0 --group=0 --numeric-owner -czf "$archive" "$name"
rm -f "$signature"
minisign -S -s "$key" -m "$archive" -x "$signature" -t "version:$version" -c "signature of $name $version" >/dev/null

VERSION=$version NOTES=$notes PUB_DATE=$pub_date PLATFORM=$platform URL=$url \
  SIGNATURE=$(base64 -w0 "$signature") python3 - >"$out/latest.json" <<'PY'
import json, os
manifest = {"version": os.environ["VERSION"]}
if os.environ["NOTES"]:
    manifest["notes"] = os.environ["NOTES"]
manifest["pub_date"] = os.environ["PUB_DATE"]
manifest["platforms"] = {os.environ["PLATFORM"]: {"url": os.environ["URL"], "signature": os.environ["SIGNATURE"]}}
print(json.dumps(manifest, indent=2))
PY
echo "$archive"
