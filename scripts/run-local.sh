#!/usr/bin/env bash
# Builds Gazette and starts it in local mode on the bundled sample news, with
# this terminal as the sysop's console (80x25 or larger).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target gazette
cd sample
exec ../build/gazette LOCAL
