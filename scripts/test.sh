#!/usr/bin/env bash
# Builds Gazette and runs every test: the unit and end-to-end suites, then
# the same suites again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short bounded run of every fuzz target (scripts/fuzz.sh; FUZZ_SECONDS
# sets how long each runs, 0 leaves the fuzz run out).
#
# The release build has every core. Its suite then runs while the sanitizer
# build and the fuzz targets' build take, at the lowest priority, what the
# suite leaves of the machine: an end-to-end test mostly waits on the door it
# drives. ctest runs three slots a core, a unit test taking three of them
# (tests/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
slots=$((jobs * 3))
fuzz=true
[ "${FUZZ_SECONDS:-20}" != 0 ] || fuzz=false

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGAZETTE_SANITIZE=ON
(
  nice -n 19 cmake --build build-asan -j"$jobs"
  if $fuzz; then nice -n 19 scripts/fuzz.sh --build-only; fi
) >build-asan/builds-beside-the-tests.log 2>&1 &
builds=$!

status=0
ctest --test-dir build --output-on-failure -j"$slots" || status=$?
if ! wait "$builds"; then
  tail -50 build-asan/builds-beside-the-tests.log
  echo "the sanitizer or fuzz build failed: build-asan/builds-beside-the-tests.log" >&2
  exit 1
fi
[ "$status" = 0 ] || exit "$status"

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$slots"

if $fuzz; then
  scripts/fuzz.sh
fi
