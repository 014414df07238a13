#!/usr/bin/env bash
# Builds Gazette and runs every test: the unit and end-to-end suites, then
# the same suites again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short bounded run of every fuzz target (scripts/fuzz.sh; FUZZ_SECONDS
# sets how long each runs, 0 leaves the fuzz run out).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DGAZETTE_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

if [ "${FUZZ_SECONDS:-20}" != 0 ]; then
  scripts/fuzz.sh
fi
