#!/usr/bin/env bash
# Installs what is missing, then runs the stages named on the command line, or
# format, asan, fuzz and package (tidy and tsan run when named; their findings are
# not all mended yet):
#   format   checks the formatting of every source and header (no rewrite)
#   asan     builds every test with AddressSanitizer (leak detection on) and
#            UndefinedBehaviorSanitizer and warnings as errors in build/asan, and
#            runs them through CTest
#   tidy     clang-tidy over our sources with the compile database of build/asan;
#            any finding fails
#   tsan     builds with ThreadSanitizer in build/tsan and runs the tests that
#            start threads and the end-to-end runs
#   fuzz     builds the fuzz targets with clang and runs each for a bounded time
#   package  builds the Debian package in release mode and tries it on this machine
# e.g. `scripts/test.sh tidy` runs clang-tidy alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# What the outside libraries leave behind or race on is listed, with the reason for
# each entry, in the suppression files; anything else fails the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/support/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/tests/support/tsan.supp:halt_on_error=1:second_deadlock_stack=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

configure_asan() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBIVEX_SANITIZE=ON -DORBIVEX_WERROR=ON \
    -DORBIVEX_BENCH=OFF -DCMAKE_GLOBAL_AUTOGEN_TARGET=ON >/dev/null
}

stage_format() {
  configure_asan
  cmake --build build/asan --target format-check
}

stage_asan() {
  configure_asan
  cmake --build build/asan
  ctest --test-dir build/asan --output-on-failure --timeout 300 -j2
}

stage_tidy() {
  # Qt's generated meta-object code, which some tests include, must exist first.
  configure_asan
  cmake --build build/asan --target autogen
  run-clang-tidy -p build/asan -j2 -quiet \
    "^$root/(app|settings|video|trace|Tracker|head|calibration|platform|tools|tests)/.*\\.cpp\$"
}

stage_tsan() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBIVEX_TSAN=ON -DORBIVEX_WERROR=ON \
    -DORBIVEX_BENCH=OFF >/dev/null
  cmake --build build/tsan
  ctest --test-dir build/tsan --output-on-failure --timeout 600 -j2 -L 'threads|process|e2e'
}

stage_fuzz() {
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DORBIVEX_FUZZ=ON >/dev/null
  cmake --build build/fuzz --target fuzzers
  ctest --test-dir build/fuzz --output-on-failure --timeout 300
}

stage_package() {
  cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBIVEX_TESTS=OFF -DORBIVEX_BENCH=OFF >/dev/null
  cmake --build build/package --target package
  tests/e2e/package_test.sh build/package/orbivex_*_amd64.deb || [ $? -eq 77 ]
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(format asan fuzz package)
for stage in "${stages[@]}"; do
  case $stage in
    format | asan | tidy | tsan | fuzz | package) ;;
    *) echo "unknown stage: $stage (format asan tidy tsan fuzz package)" >&2; exit 2 ;;
  esac
done
scripts/setup.sh
for stage in "${stages[@]}"; do
  echo "== $stage"
  "stage_$stage"
done
