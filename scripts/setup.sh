#!/usr/bin/env bash
# Installs what the builds and tests need on a fresh Debian 12 machine (run as root).
#   scripts/setup.sh native   - only the native build (compiler, cmake, zlib, OpenSSL, GoogleTest)
#   scripts/setup.sh all      - also mingw-w64 i686 and x86_64, zlib for them, Wine, Xvfb and
#                               ImageMagick (the pictures of the boxes in docs/)
#                               (wine32 is installed, but nothing depends on 32-bit programs running)
set -euo pipefail
what=${1:-all}
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

native_pkgs="build-essential g++ cmake ninja-build zlib1g-dev libssl-dev libgtest-dev googletest python3 ccache"
win_pkgs="g++-mingw-w64-i686 g++-mingw-w64-x86-64-win32 libz-mingw-w64-dev wine wine32:i386 wine64 xvfb xauth imagemagick"

have_all() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || return 1
  done
}

if [ "$what" = all ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  # shellcheck disable=SC2086
  if ! have_all $native_pkgs $win_pkgs; then
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $native_pkgs $win_pkgs
  fi
else
  # shellcheck disable=SC2086
  if ! have_all $native_pkgs; then
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $native_pkgs
  fi
fi
