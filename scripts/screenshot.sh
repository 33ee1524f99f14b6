#!/usr/bin/env bash
# Writes docs/screenshot.png: the operator window tracking the sample footage
# with the simulated head on the bus, on a virtual X display with a window
# manager (so the window opens maximised). The tracker starts on the target it
# picks in the first frame; Esc closes the window.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--on-display" ]; then
  scripts/setup.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBIVEX_TESTS=OFF >/dev/null
  cmake --build build/release
  [ -f sample/frames.txt ] || build/release/tools/orbivex-sample --out sample
  mkdir -p docs
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --on-display
fi

openbox >/dev/null 2>&1 &
wm=$!
mkdir -p build/demo
rm -f build/demo/can
build/release/tools/headsim/orbivex-headsim --pty build/demo/can >/dev/null 2>&1 &
sim=$!
log=$(mktemp)
trap 'kill "$wm" "$sim" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do [ -e build/demo/can ] && break; sleep 0.05; done
build/release/app/orbivex --params Ini_parameters.par >"$log" 2>&1 &
pid=$!

# The window manager gives the new window the keyboard focus.
timeout 20 xdotool search --sync --onlyvisible --name '^Orbivex$' >/dev/null
sleep 4
import -window root docs/screenshot.png
xdotool key Escape
wait "$pid" || { cat "$log"; exit 1; }
echo "docs/screenshot.png written"
