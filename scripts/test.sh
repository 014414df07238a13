#!/usr/bin/env bash
# Builds Gazette and runs every test: the unit and end-to-end suites, then
# the same suites again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short bounded run of every fuzz target (scripts/fuzz.sh; FUZZ_SECONDS
# sets how long each runs, 0 leaves the fuzz run out).
#
# The release build has every core. Its suite then runs beside the sanitizer
# build, and the sanitizer suite beside the fuzz targets' build, each build
# at the lowest priority taking what the tests leave of the machine: an
# end-to-end test mostly waits on the door it drives. ctest runs three slots
# a core, a unit test taking three of them (tests/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
slots=$((jobs * 3))
fuzz=true
[ "${FUZZ_SECONDS:-20}" != 0 ] || fuzz=false

# Runs `suite` (a command) while `build` (a command) runs beside it at the
# lowest priority with its output in `log`; fails when either fails, once
# both have ended.
beside() {
  local log=$1 suite=$2 build=$3 status=0
  nice -n 19 bash -c "$build" >"$log" 2>&1 &
  local pid=$!
  bash -c "$suite" || status=$?
  if ! wait "$pid"; then
    tail -50 "$log"
    echo "the build beside the tests failed: $log" >&2
    return 1
  fi
  return "$status"
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGAZETTE_SANITIZE=ON
beside build/sanitizer-build.log \
  "ctest --test-dir build --output-on-failure -j$slots" \
  "cmake --build build-asan -j$jobs"

fuzz_build=true
if $fuzz; then fuzz_build="scripts/fuzz.sh --build-only"; fi
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 beside build/fuzz-build.log \
  "ctest --test-dir build-asan --output-on-failure -j$slots" \
  "$fuzz_build"

if $fuzz; then
  scripts/fuzz.sh
fi
