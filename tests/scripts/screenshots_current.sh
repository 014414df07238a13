#!/usr/bin/env bash
# The README's pictures are what the door in BUILD_DIR shows today: renders
# them afresh with scripts/screenshots.sh and compares them byte for byte
# with docs/screenshots/. After a change to the menu or the reader, run
# `bash scripts/screenshots.sh` and commit the new pictures.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1"
fresh="$(mktemp -d "${TMPDIR:-/tmp}/gazette-shots-XXXXXX")"
trap 'rm -rf "$fresh"' EXIT
bash "$root/scripts/screenshots.sh" "$build" "$fresh" >/dev/null
status=0
for screen in menu reader; do
  if ! cmp -s "$fresh/$screen.png" "$root/docs/screenshots/$screen.png"; then
    echo "docs/screenshots/$screen.png is not what the door shows now; run scripts/screenshots.sh" >&2
    status=1
  fi
done
exit $status
