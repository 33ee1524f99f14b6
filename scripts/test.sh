#!/usr/bin/env bash
# Installs what is missing, checks the formatting of every source and header,
# builds every test with AddressSanitizer and UndefinedBehaviorSanitizer and
# warnings as errors, runs them through CTest, then builds the fuzz targets
# with clang and runs each for a bounded time, and last builds the Debian
# package in release mode and tries it on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBIVEX_SANITIZE=ON -DORBIVEX_WERROR=ON -DORBIVEX_BENCH=OFF >/dev/null
cmake --build build/asan --target format-check
cmake --build build/asan
ctest --test-dir build/asan --output-on-failure --timeout 300 -j2

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DORBIVEX_FUZZ=ON >/dev/null
cmake --build build/fuzz --target fuzzers
ctest --test-dir build/fuzz --output-on-failure --timeout 300

cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBIVEX_TESTS=OFF -DORBIVEX_BENCH=OFF >/dev/null
cmake --build build/package --target package
tests/e2e/package_test.sh build/package/orbivex_*_amd64.deb || [ $? -eq 77 ]
