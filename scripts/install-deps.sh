#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Gazette need.
set -euo pipefail
packages=(build-essential cmake pkg-config libgtest-dev libgmock-dev libncurses-dev
          zip unzip lrzsz tmux clang libclang-rt-dev python3 strace valgrind libbenchmark-dev
          libcurl4-openssl-dev libexpat1-dev libicu-dev
          man-db groff-base ansilove systemd logrotate
          dpkg-dev debhelper fakeroot lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
