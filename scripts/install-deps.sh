#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Skips what is already installed; uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev libglu1-mesa-dev
  libmagick++-6.q16-dev imagemagick
  xvfb xauth
  # the faces the tests draw their pictures with (tests/support/fonts.conf)
  fonts-dejavu-core
  gzip assimp-utils
  python3
  povray povray-includes
  python3-ezdxf python3-pivy view3dscene
  locales
  x11-common
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
