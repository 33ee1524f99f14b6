#!/usr/bin/env bash
# Installs what is missing, builds in release mode and runs the tracker on the
# bundled sample footage (generated on first use). Without a display the
# tracker runs headless and the run ends after the sequence.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBIVEX_TESTS=OFF >/dev/null
cmake --build build/release
bin=build/release

[ -f sample/frames.txt ] || "$bin/tools/orbivex-sample" --out sample

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$bin/app/orbivex" --headless --params Ini_parameters.par >"$log" 2>&1 &
pid=$!
until grep -q "End of Sequence" "$log" || ! kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
kill -TERM "$pid" 2>/dev/null || true
wait "$pid"
cat "$log"
echo "Frames tracked: $(wc -l < timemeasure.txt)"
