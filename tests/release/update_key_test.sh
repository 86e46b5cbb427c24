#!/usr/bin/env bash
# The update key a build is configured with: the Base64 of the whole minisign
# public key file is taken, and every form the desktop program could not read
# (the key line alone above all) stops the configure with a sentence that
# names the mistake and the command that gives the right form; so does a
# key without an endpoint, or an endpoint without a key.
#   update_key_test.sh SOURCE_ROOT CMAKE
set -uo pipefail
root=$1
cmake=$2
# shellcheck source=release_test_support.sh
source "$(dirname "$0")/release_test_support.sh"
whole=$(base64 -w0 "$work/key.pub")
key_line=$(sed -n 2p "$work/key.pub")
b64() { printf "$1" | base64 -w0; }
# A key line whose algorithm is not Ed25519 ("ED" for "Ed").
other_algorithm=$(printf 'ED%040d' 0 | base64 -w0)

# name | key | what the refusal says ("" : taken)
cases=(
  "none configured||"
  "the whole file|$whole|"
  "the whole file with CRLF line ends|$(sed 's/$/\r/' "$work/key.pub" | base64 -w0)|"
  "the key line alone|$key_line|is the key line of the public key file, not the whole file"
  "the whole file, wrapped|$(base64 -w 40 "$work/key.pub" | tr '\n' ' ')|is not Base64 text"
  "unpadded|${whole%%=*}|is not Base64 text"
  "one line only|$(b64 'untrusted comment: minisign public key\n')|does not decode to the two lines"
  "a third line|$(b64 "untrusted comment: x\n$key_line\n\n")|does not decode to the two lines"
  "no comment first|$(b64 "comment: x\n$key_line\n")|is not the \"untrusted comment: \""
  "not text|$(b64 "untrusted comment: \xff\n$key_line\n")|does not decode to text"
  "a short key line|$(b64 'untrusted comment: x\nRWQ=\n')|key line is not a minisign Ed25519 public key"
  "another algorithm|$(b64 "untrusted comment: x\n$other_algorithm\n")|key line is not a minisign Ed25519 public key"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name key expected <<<"$entry"
  out=$("$cmake" -DTARNWICK_UPDATE_PUBKEY="$key" -P "$root/cmake/update_key.cmake" 2>&1)
  status=$?
  flat=$(tr -s ' \n' '  ' <<<"$out")
  if [ -z "$expected" ]; then
    [ $status -eq 0 ] || fail "$name: refused: $flat"
  elif [ $status -eq 0 ]; then
    fail "$name: taken"
  elif [[ $flat != *"$expected"* || $flat != *'-DTARNWICK_UPDATE_PUBKEY=$(base64 -w0 minisign.pub)'* ]]; then
    fail "$name: refused with: $flat"
  fi
done

# The check stops the configure of the project itself.
out=$("$cmake" -S "$root" -B "$work/build" -G Ninja -DTARNWICK_BENCHMARKS=OFF -DTARNWICK_UPDATE_PUBKEY="$key_line" 2>&1)
status=$?
flat=$(tr -s ' \n' '  ' <<<"$out")
if [ $status -eq 0 ]; then
  fail "the project configured with the key line as its update key"
elif [[ $flat != *"is the key line of the public key file"* ]]; then
  fail "the project's configure failed for another reason: $flat"
fi

# A key or an endpoint alone would ship a build that never updates, and so
# would an endpoint the update check refuses to ask.
not_https="which is not an https address"
for half in "-DTARNWICK_UPDATE_ENDPOINT=|TARNWICK_UPDATE_ENDPOINT is empty" \
  "-DTARNWICK_UPDATE_ENDPOINT=https://example.org/latest.json|" \
  "-DTARNWICK_UPDATE_ENDPOINT=HTTPS://example.org:8443/releases/latest.json?channel=stable|" \
  "-DTARNWICK_UPDATE_ENDPOINT=http://example.org/latest.json|TARNWICK_UPDATE_ENDPOINT is \"http://example.org/latest.json\", $not_https" \
  "-DTARNWICK_UPDATE_ENDPOINT=example.org/latest.json|$not_https" \
  "-DTARNWICK_UPDATE_ENDPOINT=latest.json|$not_https" \
  "-DTARNWICK_UPDATE_ENDPOINT=https://|$not_https" \
  "-DTARNWICK_UPDATE_ENDPOINT=https:///latest.json|$not_https" \
  "-DTARNWICK_UPDATE_ENDPOINT=https://example.org/latest json|$not_https" \
  "-DTARNWICK_UPDATE_ENDPOINT=file:///srv/latest.json|$not_https"; do
  IFS='|' read -r endpoint expected <<<"$half"
  out=$("$cmake" "$endpoint" -DTARNWICK_UPDATE_PUBKEY="$whole" -P "$root/cmake/update_key.cmake" 2>&1)
  status=$?
  if [ -z "$expected" ]; then
    [ $status -eq 0 ] || fail "$endpoint with the key: refused: $out"
  elif [ $status -eq 0 ] || [[ $(tr -s ' \n' '  ' <<<"$out") != *"$expected"* ]]; then
    fail "$endpoint with the key: $out"
  fi
done
out=$("$cmake" -DTARNWICK_UPDATE_ENDPOINT=https://example.org/latest.json -DTARNWICK_UPDATE_PUBKEY= \
  -P "$root/cmake/update_key.cmake" 2>&1)
[[ $? -ne 0 && $(tr -s ' \n' '  ' <<<"$out") == *"TARNWICK_UPDATE_PUBKEY is empty"* ]] ||
  fail "an endpoint without a key: $out"
# Not https says so first, key or no key.
out=$("$cmake" -DTARNWICK_UPDATE_ENDPOINT=http://example.org/latest.json -DTARNWICK_UPDATE_PUBKEY= \
  -P "$root/cmake/update_key.cmake" 2>&1)
[[ $? -ne 0 && $(tr -s ' \n' '  ' <<<"$out") == *"$not_https"* ]] || fail "an http endpoint without a key: $out"

[ $failed -eq 0 ] && echo "ok"
exit $failed
