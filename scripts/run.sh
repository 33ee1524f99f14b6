#!/usr/bin/env bash
# Installs what is missing, builds in release mode and runs the tracker on the
# bundled sample footage (generated on first use) with the simulated head on
# an SLCAN pseudo-terminal. With a display the operator window opens and the
# run ends when it is closed; without one the tracker runs headless and the
# simulator's remote close ends the run after the footage.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBIVEX_TESTS=OFF -DORBIVEX_BENCH=OFF >/dev/null
cmake --build build/release
bin=build/release

[ -f sample/frames.txt ] || "$bin/tools/orbivex-sample" --out sample
mkdir -p build/demo
rm -f timemeasure.txt

mode=--headless
scenario=(--scenario tools/headsim/demo.txt)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${ORBIVEX_HEADLESS:-}" ]; then
  mode=""
  scenario=()
fi

"$bin/tools/headsim/orbivex-headsim" --pty build/demo/can --log build/demo/candump.log "${scenario[@]}" >build/demo/headsim.log 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e build/demo/can ] && break; sleep 0.05; done

set +e
"$bin/app/orbivex" $mode --params Ini_parameters.par 2>&1 | grep -v '^\[image2'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || { echo "orbivex ended with code $status"; exit "$status"; }
if [ -n "$mode" ]; then
  wait $sim || { cat build/demo/headsim.log; exit 1; }
else
  kill -INT $sim 2>/dev/null || true
  wait $sim || true
fi
trap - EXIT
cat build/demo/headsim.log
echo "Frames processed by the tracker: $( [ -f timemeasure.txt ] && wc -l < timemeasure.txt || echo 0)"
echo "Bus log (candump format): build/demo/candump.log"
