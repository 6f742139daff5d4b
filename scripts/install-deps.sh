#!/usr/bin/env bash
# Installs the Debian packages the project needs: with --programs only what building and running
# the three programs needs, otherwise also what the tests, benchmarks and fuzz targets need.
# Quick when everything is already there: it only calls apt-get for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev
  libsqlite3-dev libsodium-dev
  fonts-liberation libxcb1-dev
)
if [ "${1:-}" != "--programs" ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    strace
    openssl python3-html5lib
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
