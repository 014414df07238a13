#!/usr/bin/env bash
# A short, bounded run of every fuzz target: builds them with clang in
# build-fuzz, derives their starting inputs from the test fixtures and the
# sample news, and runs each for FUZZ_SECONDS (20 by default), several at a
# time. Fails when any target finds a crash, a leak, a hang or a broken check;
# what it found is kept in build-fuzz/artifacts.
#
#   scripts/fuzz.sh [target ...]      (default: every target)
#   scripts/fuzz.sh --build-only      (builds the targets, runs none)
#
# FUZZ_JOBS targets run at a time: one a core, and four at least, since a
# run is bounded by time rather than by work.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores > 4 ? cores : 4))}
build="$PWD/build-fuzz"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGAZETTE_FUZZ=ON -DGAZETTE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$cores" --target fuzz_all
[ "${1:-}" != --build-only ] || exit 0

python3 fuzz/make_corpus.py "$build/corpus" >/dev/null
mkdir -p "$build/artifacts" "$build/logs"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sort)
fi

run_one() {
  local target=$1
  mkdir -p "$build/corpus/$target"
  # Inputs of a few kilobytes reach every line of every drop file; a single
  # input taking more than 10 seconds is a hang of the door.
  if "$build/fuzz/$target" "$build/corpus/$target" \
      -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
      >"$build/logs/$target.log" 2>&1; then
    echo "ok    $target ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.log" | grep -o '[0-9]*$') runs)"
  else
    echo "FAIL  $target: see $build/logs/$target.log"
    grep -m3 -E 'ERROR|check failed|Test unit written' "$build/logs/$target.log" | sed 's/^/      /'
    return 1
  fi
}

status=0
running=0
pids=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
