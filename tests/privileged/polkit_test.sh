#!/usr/bin/env bash
# The administrator prompt against the real pkexec. Inside a private mount
# namespace it starts a system message bus and a polkit daemon of its own
# (tmpfs over /run/dbus and /etc/polkit-1/rules.d, test users in copies of
# /etc/passwd and /etc/group bind-mounted over the real ones), runs the probe
# as each test user and stops both daemons by their process ids. Nothing on
# the machine changes.
#
#   polkit_test.sh PROBE
# Exit status 77 (with a notice) when the cases cannot run here.
set -euo pipefail

probe=$1
polkitd=/usr/lib/polkit-1/polkitd
pkexec=/usr/bin/pkexec

skip() {
  echo "NOTICE: $*; the real pkexec cases were not run"
  exit 77
}

if [ "${TARNWICK_POLKIT_NAMESPACE:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || skip "they need root"
  for tool in unshare runuser dbus-daemon dbus-send script mount; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
  done
  [ -x "$polkitd" ] || skip "polkitd is missing"
  [ -u "$pkexec" ] || skip "pkexec is missing or not set-user-id"
  getent passwd polkitd >/dev/null || skip "the polkitd user is missing"
  unshare -m --propagation private true 2>/dev/null || skip "cannot make a mount namespace"
  for id in 61001 61002 61003; do
    if getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; then skip "id $id is taken"; fi
  done
  TARNWICK_POLKIT_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

work=$(mktemp -d /tmp/tarnwick-polkit-XXXXXX)
chmod 0755 "$work"
bus_pid=
polkit_pid=
stop() {
  if [ -n "$polkit_pid" ]; then kill "$polkit_pid" 2>/dev/null || true; wait "$polkit_pid" 2>/dev/null || true; fi
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; wait "$bus_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT

mount -t tmpfs -o mode=0755 tarnwick-dbus /run/dbus
mount -t tmpfs -o mode=0700 tarnwick-polkit-rules /etc/polkit-1/rules.d
chown polkitd:root /etc/polkit-1/rules.d

cp /etc/passwd "$work/passwd"
cp /etc/group "$work/group"
for entry in twyes:61001 twno:61002 twask:61003; do
  name=${entry%%:*}
  id=${entry##*:}
  echo "$name:x:$id:$id::/nonexistent:/bin/sh" >>"$work/passwd"
  echo "$name:x:$id:" >>"$work/group"
done
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/group" /etc/group

# twyes is granted, twno refused; twask falls to the default (an
# administrator's password), which needs an agent nobody runs here.
cat >/etc/polkit-1/rules.d/10-tarnwick-test.rules <<'RULES'
polkit.addRule(function(action, subject) {
  if (action.id != "org.freedesktop.policykit.exec") return polkit.Result.NOT_HANDLED;
  if (subject.user == "twyes") return polkit.Result.YES;
  if (subject.user == "twno") return polkit.Result.NO;
  return polkit.Result.NOT_HANDLED;
});
RULES
chmod 0644 /etc/polkit-1/rules.d/10-tarnwick-test.rules

# The system bus's own configuration, run in the foreground, without
# activating services (polkitd runs only when this script starts it).
sed -e '/<standard_system_servicedirs\/>/d' -e '/<fork\/>/d' -e '/<pidfile>/d' -e '/<syslog\/>/d' \
  -e 's|<includedir>system.d</includedir>|<includedir>/usr/share/dbus-1/system.d</includedir>|' \
  /usr/share/dbus-1/system.conf >"$work/bus.conf"
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile 2>"$work/bus.log" &
bus_pid=$!
for _ in $(seq 200); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.05; done
[ -S /run/dbus/system_bus_socket ] || { cat "$work/bus.log"; echo "the message bus did not start"; exit 1; }

cp "$probe" "$work/probe"
chmod 0755 "$work/probe"
mkdir "$work/app" "$work/bin"
echo '#!/bin/sh' >"$work/app/tarnwick"
chmod 0755 "$work/app/tarnwick"
link=$work/bin/tarnwick
temporary=$work/bin/.tarnwick.tarnwick-test.tmp

failures=0
# expect NAME USER PATTERN [tty]: the probe's answer, run as USER (on a
# terminal of its own with "tty"), must match the shell pattern PATTERN.
expect() {
  local name=$1 user=$2 pattern=$3 mode=${4:-}
  local command got
  command=$(printf '%q ' runuser -u "$user" -- "$work/probe" "$work/app/tarnwick" "$link" "$temporary")
  if [ "$mode" = tty ]; then
    got=$(timeout 30 script -qec "$command" /dev/null 2>&1 | tr -d '\r') || true
  else
    got=$(eval "$command" 2>&1) || true
  fi
  # shellcheck disable=SC2053
  if [[ $got == $pattern ]]; then
    echo "ok: $name"
  else
    echo "FAILED: $name: got: $got"
    failures=$((failures + 1))
  fi
}

expect "without polkitd the prompt fails with pkexec's words" twyes \
  'Failed { code: None, reason: *org.freedesktop.PolicyKit1* }'

"$polkitd" --no-debug 2>"$work/polkit.log" &
polkit_pid=$!
for _ in $(seq 200); do
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done

expect "a refused user gets Refused" twno 'Refused'
[ ! -e "$link" ] && [ ! -L "$link" ] || { echo "FAILED: a refused run made the link"; failures=$((failures + 1)); }

expect "a granted user runs the script as root" twyes 'ok'
if [ "$(readlink "$link")" != "$work/app/tarnwick" ] || [ "$(stat -c %u "$link")" != 0 ]; then
  echo "FAILED: the link is not root's link to the source"
  failures=$((failures + 1))
fi

rm "$link"
echo 'not ours' >"$link"
expect "the script's own status comes back as the code" twyes 'Failed { code: Some(3), reason: "" }'
[ "$(cat "$link")" = 'not ours' ] || { echo "FAILED: the file at the link path changed"; failures=$((failures + 1)); }
rm "$link"

# On a terminal, with nobody to answer: pkexec must not ask there and wait.
expect "no agent, even on a terminal: Failed at once" twask \
  'Failed { code: None, reason: *authentication agent* }' tty

kill "$polkit_pid"
wait "$polkit_pid" 2>/dev/null || true
polkit_pid=
kill "$bus_pid"
wait "$bus_pid" 2>/dev/null || true
bus_pid=

[ "$failures" -eq 0 ] || exit 1
