#!/usr/bin/env bash
# The door layer's modules include each other without a circle. The
# checker itself is tried first on folders whose answer is known, so that a
# checker that passes everything is found out.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
check=("python3" "$root/scripts/module-cycles.py")
work="$(mktemp -d "${TMPDIR:-/tmp}/gazette-cycles-XXXXXX")"
trap 'rm -rf "$work"' EXIT

expect() {  # expect STATUS ARGS...: the checker's exit status must be STATUS
  local want="$1" got=0
  shift
  "${check[@]}" "$@" >"$work/out" || got=$?
  if [ "$got" != "$want" ]; then
    echo "module-cycles.py $* gave status $got, not $want:" >&2
    cat "$work/out" >&2
    exit 1
  fi
}

# a.cpp -> b.h, b.cpp -> c.h, c.h -> a.h (in the layer's own spelling): a circle.
mkdir -p "$work/door"
printf '#include "door/a.h"\n#include "door/b.h"\n' >"$work/door/a.cpp"
printf '#pragma once\n' >"$work/door/a.h"
printf '#include "b.h"\n#include "c.h"\n' >"$work/door/b.cpp"
printf '#pragma once\n' >"$work/door/b.h"
printf '#pragma once\n#include "door/a.h"\n#include "session/c.h"\n' >"$work/door/c.h"
expect 1 "$work/door"
grep -qx 'cycle: a b c' "$work/out"
# Two modules that include each other are named as the pair.
printf '#pragma once\n#include "door/c.h"\n' >"$work/door/a.h"
expect 1 "$work/door"
grep -qx 'cycle: a b c (each other: a<->c)' "$work/out"
printf '#pragma once\n' >"$work/door/a.h"
# Without the include that closes it, and an include of another layer's
# header of the same name, there is none.
printf '#pragma once\n#include "session/a.h"\n' >"$work/door/c.h"
expect 0 "$work/door"
grep -qx 'b -> c' "$work/out"
grep -qx 'c -> -' "$work/out"

expect 0 "$root/src/door"
cat "$work/out"
