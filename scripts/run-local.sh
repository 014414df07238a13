#!/usr/bin/env bash
# Builds Gazette and starts it in local mode on the bundled sample news, with
# this terminal as the sysop's console (80x25 or larger).
#
# The call runs in a scratch copy of sample/ under build/local-session, so
# what a session writes (usatoday.zip, usatoday.log, WICKET.ERR) stays out
# of the checkout; the news files are copied afresh on every start. The
# archive and transfer adapters in contrib/ go first on the door's PATH, so
# that a download from the menu works as it would on a board.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target gazette
session="$root/build/local-session"
mkdir -p "$session"
cp "$root"/sample/*.usa "$session"/
cd "$session"
PATH="$root/contrib:$PATH" exec "$root/build/gazette" LOCAL
