#!/usr/bin/env bash
# Installs the Debian packages Orbivex builds and runs with, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libopencv-dev libopencv-contrib-dev libalglib-dev qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-can python3-serial python3-opencv python3-numpy python3-matplotlib
  xvfb xauth imagemagick openbox xdotool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
