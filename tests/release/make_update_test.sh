#!/usr/bin/env bash
# scripts/make-update.sh publishes a bundle only under the version the bundle
# itself carries: a bundle published as a newer release would install, start
# as its own version and be offered again, without end.
#   make_update_test.sh SOURCE_ROOT
set -uo pipefail
root=$1
# shellcheck source=release_test_support.sh
source "$(dirname "$0")/release_test_support.sh"

# A bundle whose Info.plist holds `entry` in its dictionary.
bundle_with() {
  local bundle=$1 entry=$2
  mkdir -p "$bundle/Contents/MacOS"
  printf '#!/bin/sh\n' >"$bundle/Contents/MacOS/tarnwick-desktop"
  cat >"$bundle/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleName</key>
  <string>Tarnwick</string>
  $entry
</dict>
</plist>
PLIST
}
version_entry() { printf '<key>CFBundleShortVersionString</key><string>%s</string>' "$1"; }

# name | the bundle's plist entry | version asked | what the refusal says ("" : published)
cases=(
  "its own version|$(version_entry 0.4.0)|0.4.0|"
  "a newer version|$(version_entry 0.4.0)|0.5.0|is version 0.4.0, not 0.5.0"
  "an older version|$(version_entry 0.5.0)|0.4.0|is version 0.5.0, not 0.4.0"
  "its own version with build metadata added|$(version_entry 0.4.0)|0.4.0+1|is version 0.4.0, not 0.4.0+1"
  "no version in the bundle|<key>CFBundleVersion</key><string>0.4.0</string>|0.4.0|names no CFBundleShortVersionString"
  "a plist that does not parse|<key>|0.4.0|does not read as a property list"
)
i=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name plist version expected <<<"$entry"
  i=$((i + 1))
  bundle="$work/$i/Tarnwick.app"
  bundle_with "$bundle" "$plist"
  out="$work/$i/out"
  message=$(bash "$root/scripts/make-update.sh" "$bundle" "$version" "$work/key.sec" \
    --url https://127.0.0.1/Tarnwick.app.tar.gz --out "$out" 2>&1 >/dev/null)
  status=$?
  if [ -z "$expected" ]; then
    if [ $status -ne 0 ]; then
      fail "$name: refused: $message"
    elif [ "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' "$out/latest.json")" != "$version" ]; then
      fail "$name: the manifest does not name $version"
    fi
  elif [ $status -eq 0 ]; then
    fail "$name: published"
  elif [[ $message != *"$expected"* ]]; then
    fail "$name: refused with: $message"
  elif [ -e "$out/latest.json" ] || [ -e "$out/Tarnwick.app.tar.gz" ]; then
    fail "$name: refused, but left files in $out"
  fi
done

[ $failed -eq 0 ] && echo "ok"
exit $failed
