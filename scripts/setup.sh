#!/usr/bin/env bash
# Installs every system package Tarnwick needs to build and test on Debian 12.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libssl-dev libfyaml-dev libicu-dev libsystemd-dev
  dbus
  util-linux clang-format clang
  # clang's libFuzzer and sanitizer runtimes, for `make fuzz`: clang only
  # recommends them, and the install below leaves recommendations out.
  libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev liblz4-dev xvfb xauth imagemagick xdotool dbus-x11
  python3 python3-dbus python3-gi
  libcurl4-openssl-dev openssl libarchive-dev libsodium-dev minisign
  pkexec polkitd
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# Right after a machine boots its own updates often hold the package
# manager's lock: wait for them this long instead of failing at once.
lock_wait_s=600

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  echo "setup: installing ${missing[*]}" >&2
  echo "setup: if another package install holds the package manager's lock (/var/lib/dpkg/lock-frontend)," \
    "waiting up to $lock_wait_s s for it to finish" >&2
  apt=(apt-get -o "DPkg::Lock::Timeout=$lock_wait_s")
  $SUDO "${apt[@]}" update
  $SUDO "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

# The web front end's packages, exactly as the lock file names them.
if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
