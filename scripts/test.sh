#!/usr/bin/env bash
# Installs what is missing, then runs the stages named on the command line, or all of
# them in this order:
#   format   checks the formatting of every source and header (no rewrite)
#   asan     builds every test with AddressSanitizer (leak detection on) and
#            UndefinedBehaviorSanitizer and warnings as errors in build/asan, and
#            runs them through CTest
#   tidy     clang-tidy over every source and, through them, header of ours (tests,
#            benchmarks and fuzz targets included), two at a time; any finding fails
#   tsan     builds with ThreadSanitizer in build/tsan what the tests that start
#            threads, the process tests and the end-to-end runs need, and runs them
#   twice    the suites of asan and tsan (built by those stages) again, all at once:
#            each sanitizer's suite with --repeat until-fail:3, and the address
#            sanitizer's a second time beside it from the same folder; a test that
#            shares a file name with another run, or fails now and then, fails it
#   fuzz     builds the fuzz targets with clang and runs each for a bounded time
#   package  builds the Debian package in release mode (with a fresh picture of the
#            window for its README), checks it with lintian (no error allowed)
#            and tries it on this machine
# e.g. `scripts/test.sh tidy` runs clang-tidy alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# What the outside libraries leave behind or race on is listed, with the reason for
# each entry, in the suppression files; anything else fails the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/testkit/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/testkit/tsan.supp:halt_on_error=1:second_deadlock_stack=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

configure_asan() {
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBIVEX_SANITIZE=ON -DORBIVEX_WERROR=ON \
    -DORBIVEX_BENCH=OFF -DCMAKE_GLOBAL_AUTOGEN_TARGET=ON >/dev/null
}

stage_format() {
  cmake -P cmake/Format.cmake
}

stage_asan() {
  configure_asan
  cmake --build build/asan
  ctest --test-dir build/asan --output-on-failure --timeout 300 -j2
}

stage_tidy() {
  # Compile commands only: build/tidy configures everything the benchmarks included,
  # build/tidy/fuzz the fuzz targets (clang), and the two lists are joined. Qt's
  # meta-object code, which some tests include, is the one thing generated; without
  # the origin's dependencies its generation compiles nothing.
  cmake -S . -B build/tidy -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBIVEX_BENCH=ON -DCMAKE_GLOBAL_AUTOGEN_TARGET=ON \
    -DCMAKE_AUTOGEN_ORIGIN_DEPENDS=OFF >/dev/null
  cmake -S . -B build/tidy/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DORBIVEX_FUZZ=ON >/dev/null
  cmake --build build/tidy --target autogen
  mkdir -p build/tidy/all
  python3 -c 'import json, sys; print(json.dumps([c for f in sys.argv[1:] for c in json.load(open(f))]))' \
    build/tidy/compile_commands.json build/tidy/fuzz/compile_commands.json >build/tidy/all/compile_commands.json
  # Every source of the checkout outside the build folders (Qt's generated code stays out).
  # clang counts the warnings it keeps quiet in the libraries' headers, one line a
  # file; only the findings are worth reading.
  run-clang-tidy -p build/tidy/all -j2 -quiet "^$root/(?!build/).*\\.cpp\$" \
    2> >(grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2)
}

stage_tsan() {
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBIVEX_TSAN=ON -DORBIVEX_WERROR=ON \
    -DORBIVEX_BENCH=OFF >/dev/null
  cmake --build build/tsan --target tests-threads tests-process tests-e2e
  ctest --test-dir build/tsan --output-on-failure --timeout 600 -j2 -L 'threads|process|e2e'
}

stage_twice() {
  [ -d build/asan ] && [ -d build/tsan ] || { echo "twice: run the asan and tsan stages first" >&2; return 2; }
  mkdir -p build/twice
  local pids=() names=(asan-repeated asan-beside tsan-repeated) failed=0
  ctest --test-dir build/asan --timeout 300 -j2 --repeat until-fail:3 >build/twice/asan-repeated.log 2>&1 &
  pids+=($!)
  ctest --test-dir build/asan --timeout 300 -j2 >build/twice/asan-beside.log 2>&1 &
  pids+=($!)
  ctest --test-dir build/tsan --timeout 600 -j2 -L 'threads|process|e2e' --repeat until-fail:3 \
    >build/twice/tsan-repeated.log 2>&1 &
  pids+=($!)
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      failed=1
      echo "twice: ${names[$i]} failed (build/twice/${names[$i]}.log):" >&2
      sed -n '/The following tests FAILED/,$p' "build/twice/${names[$i]}.log" >&2
    fi
  done
  return $failed
}

stage_fuzz() {
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DORBIVEX_FUZZ=ON >/dev/null
  cmake --build build/fuzz --target fuzzers
  ctest --test-dir build/fuzz --output-on-failure --timeout 300
}

stage_package() {
  cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DORBIVEX_TESTS=OFF -DORBIVEX_BENCH=OFF >/dev/null
  # The README's picture first, from the programs it ships with.
  cmake --build build/package --target doc-screenshot
  cmake --build build/package --target package
  # Debian's package checker: any error fails the stage. It warns when run as
  # root, so root runs it as nobody.
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp lintian --fail-on error build/package/orbivex_*_amd64.deb
  else
    lintian --fail-on error build/package/orbivex_*_amd64.deb
  fi
  tests/e2e/package_test.sh build/package/orbivex_*_amd64.deb || [ $? -eq 77 ]
}

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(format asan tidy tsan twice fuzz package)
for stage in "${stages[@]}"; do
  case $stage in
    format | asan | tidy | tsan | twice | fuzz | package) ;;
    *) echo "unknown stage: $stage (format asan tidy tsan twice fuzz package)" >&2; exit 2 ;;
  esac
done
scripts/setup.sh --tests
for stage in "${stages[@]}"; do
  echo "== $stage"
  "stage_$stage"
done
