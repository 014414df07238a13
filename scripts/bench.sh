#!/usr/bin/env bash
# Builds the door and its benchmark suite, measures the real binary from
# outside on pseudo-terminals and prints the table of figures (see
# BENCHMARKS.md for what each one means and how it is measured).
#
#   bash scripts/bench.sh              # the full suite, about 5 minutes
#   bash scripts/bench.sh --quick      # shorter runs and 20 nodes, to try it out
#   bash scripts/bench.sh --only idle,latency
#
# Exit status 0 when every target is met, 1 when one is missed or a
# measurement could not finish.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-bench

for tool in strace rz sz zip unzip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "bench: $tool is missing; run scripts/install-deps.sh first" >&2
    exit 2
  fi
done

# Said once, before the run: the tree may move on while it runs.
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
machine="machine: ${cpu:-unknown processor}, $(nproc) cores online, $(awk '/MemTotal/ {printf "%.1f GiB", $2/1048576}' /proc/meminfo) memory
system:  $(uname -srm); $(c++ --version | head -1)
build:   RelWithDebInfo, commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)$(git diff --quiet HEAD -- src 2>/dev/null || echo ' with uncommitted changes in src/'), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "$machine"
echo

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAZETTE_BENCH=ON \
  -DGAZETTE_TESTS=OFF >/dev/null
if ! cmake --build "$build" -j"$(nproc)" --target gazette gazette_bench bench_echo \
    gazette-feeds gazette_feeds_bench \
    >"$build/build.log" 2>&1; then
  tail -30 "$build/build.log" >&2
  echo "bench: the build failed (whole log in $build/build.log)" >&2
  exit 2
fi
# The in-process micro-benchmarks need Google Benchmark; without it they are skipped.
cmake --build "$build" -j"$(nproc)" --target gazette_micro >/dev/null 2>&1 || true

work=$(mktemp -d "${TMPDIR:-/tmp}/gazette-bench.XXXXXX")
keep=${GAZETTE_BENCH_KEEP:-}
cleanup() {
  if [ -n "$keep" ]; then
    echo "bench: work folder kept in $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# 200 doors, their callers and their transfers need descriptors and processes.
ulimit -n 65536 2>/dev/null || true


status=0
"$build/bench/gazette_bench" --door "$build/gazette" --echo "$build/bench/bench_echo" \
  --news "$root/sample" --contrib "$root/contrib" --work "$work" \
  --markdown "$build/bench-results.md" "$@" || status=$?
# The feed tool's run, unless --only names other scenarios alone.
if [[ " $* " != *" --only "* ]] || [[ " $* " == *feeds* ]]; then
  echo
  echo "gazette-feeds (one run over 19 categories of 50 items):"
  "$build/bench/gazette_feeds_bench" --tool "$build/src/feeds/gazette-feeds" --work "$work/feeds" \
    --markdown "$build/bench-results.md" || status=$?
fi
printf '\n%s\n' "$machine" >>"$build/bench-results.md"
if [ -x "$build/bench/gazette_micro" ] && [[ " $* " != *" --only "* ]]; then
  echo
  echo "In-process micro-benchmarks (display routine, menu, screen model):"
  "$build/bench/gazette_micro" 2>/dev/null | grep '^BM_' || true
fi
echo
echo "bench: the table in Markdown is in $build/bench-results.md"
exit $status
