#!/usr/bin/env bash
# Renders the README's pictures from the real door: builds it, starts it in a
# scratch node folder on the bundled sample news with a scripted ANSI caller
# on a socket (scripts/screenshot_caller.py), keeps the bytes the door sent
# for the category menu and for the first page of a category, and turns them
# into PNG with ansilove (code page 437, 80 columns, the PC's colours):
#
#   docs/screenshots/menu.png    docs/screenshots/reader.png
#
# Usage: bash scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
# With an existing build folder it is used as it is (the door is only built
# when the folder has none).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
out="${2:-$root/docs/screenshots}"
command -v ansilove >/dev/null || { echo "screenshots: ansilove is not installed (scripts/install-deps.sh)" >&2; exit 1; }
if [ ! -x "$build/gazette" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGAZETTE_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target gazette >/dev/null
fi

node="$(mktemp -d "${TMPDIR:-/tmp}/gazette-screenshots-XXXXXX")"
trap 'rm -rf "$node"' EXIT
cp "$root"/sample/*.usa "$node"/
cp "$root"/docs/examples/DOOR.SYS "$node"/DOOR.SYS
printf '%s\r\n' DOOR.SYS "Gazette Sample BBS" Sam Sysop reserved Y > "$node"/gazette.cfg
python3 "$root"/scripts/screenshot_caller.py "$build/gazette" "$node" "$node"

mkdir -p "$out"
for screen in menu reader; do
  ansilove -q -o "$out/$screen.png" "$node/$screen.ans" >/dev/null
  echo "screenshots: $out/$screen.png"
done
