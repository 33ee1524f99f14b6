#!/usr/bin/env bash
# Installs the Debian packages Orbivex builds and runs with, when any is missing;
# clang-tools brings clang-query, which scripts/count-globals.py reads the code with;
# with --tests also Node.js and npm and, through them, the independent DBC reader
# that one test uses, and the ONNX tools a test makes the learned mode's network
# head again with (the demo needs none of them).
# usage: setup.sh [--tests]
set -euo pipefail

tests=""
case "${1:-}" in
  "") ;;
  --tests) tests=1 ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev clang-format clang-tidy clang-tools
  libopencv-dev libopencv-contrib-dev libjpeg-dev libalglib-dev qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-can python3-serial python3-opencv python3-numpy python3-matplotlib
  xvfb xauth imagemagick openbox xdotool
  dpkg-dev fakeroot systemd help2man lintian
)
[ -z "$tests" ] || packages+=(nodejs python3-onnx)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's nodejs does not bring npm; some other builds of nodejs do, and refuse
# Debian's npm beside them.
if [ -n "$tests" ] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The independent DBC reader of the test e2e_dbc, pinned by its lock file, into
# the build folder: never part of the product.
if [ -n "$tests" ] && [ ! -d build/npm/node_modules/candied ]; then
  mkdir -p build/npm
  cp tests/e2e/dbc/package.json tests/e2e/dbc/package-lock.json build/npm/
  (cd build/npm && npm ci --no-audit --no-fund --loglevel=error)
fi
