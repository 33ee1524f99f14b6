#!/usr/bin/env bash
# Writes docs/screenshot.png: the operator window tracking the sample footage
# with the simulated head on the bus, on a virtual X display with a window
# manager (so the window opens maximised). The tracker starts on the target it
# picks in the first frame; Esc closes the window. With --bin the programs of
# that build tree are used as they are (the package stage shoots the picture it
# ships that way, so the installed one always shows the window as it is); else
# build/release is brought up to date first. --out writes the picture elsewhere.
# usage: scripts/screenshot.sh [--bin BUILD_TREE] [--out FILE.png]
set -euo pipefail
cd "$(dirname "$0")/.."

bin="" out=docs/screenshot.png
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$(realpath "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    --on-display) on_display=1; shift ;;
    *) echo "usage: $0 [--bin BUILD_TREE] [--out FILE.png]" >&2; exit 2 ;;
  esac
done

if [ -z "${on_display:-}" ]; then
  if [ -z "$bin" ]; then
    scripts/setup.sh
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBIVEX_TESTS=OFF >/dev/null
    cmake --build build/release
    bin=$PWD/build/release
  fi
  [ -f sample/frames.txt ] || "$bin/tools/orbivex-sample" --out sample
  mkdir -p "$(dirname "$out")"
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --on-display --bin "$bin" --out "$out"
fi

# The window goes on this display, whatever platform the caller's tests use.
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
wm=$!
mkdir -p build/demo
rm -f build/demo/can
"$bin/tools/headsim/orbivex-headsim" --pty build/demo/can >/dev/null 2>&1 &
sim=$!
log=$(mktemp)
trap 'kill "$wm" "$sim" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do [ -e build/demo/can ] && break; sleep 0.05; done
"$bin/app/orbivex" --params Ini_parameters.par >"$log" 2>&1 &
pid=$!

# The window manager gives the new window the keyboard focus.
timeout 20 xdotool search --sync --onlyvisible --name '^Orbivex$' >/dev/null
sleep 4
import -window root "$out"
xdotool key Escape
wait "$pid" || { cat "$log"; exit 1; }
echo "$out written"
