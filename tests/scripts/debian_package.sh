#!/usr/bin/env bash
# The Debian package, as the README's install section builds and installs
# it: dpkg-buildpackage on a copy of the source tree, lintian without
# errors, the files where they belong, `dpkg -i` into this machine, one
# Zmodem download through the door run from the installed paths, and the
# package removed again. Needs root (it installs into the machine itself);
# skipped (77) when not root, when the packaging tools are missing or when a
# gazette package is installed already (a sysop's, which this must not
# replace).
set -euo pipefail
source_dir="$1"
build_dir="$2"
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to install the package"
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh installs it)"
done
if dpkg-query -W -f='${Status}' gazette 2>/dev/null | grep -q 'ok installed'; then
  skip "a gazette package is installed already"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/gazette-deb-XXXXXX")"
installed=""
cleanup() {
  [ -n "$installed" ] && dpkg --purge gazette >"$work/purge.log" 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The tree as it is, without build folders: what is tracked and what is new.
version="$(sed -n '1s/^gazette (\([^)]*\)).*/\1/p' "$source_dir/debian/changelog")"
tree="$work/gazette-$version"
mkdir -p "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files --cached --others --exclude-standard -z |
    xargs -0 cp -a --parents -t "$tree")
else
  tar -C "$source_dir" --exclude='./build*' --exclude=./obj-* -cf - . | tar -C "$tree" -xf -
fi

(cd "$tree" && nice -n 19 dpkg-buildpackage -us -uc -b -j"$(nproc)") >"$work/build.log" 2>&1 || {
  tail -40 "$work/build.log"; echo "dpkg-buildpackage failed" >&2; exit 1; }
deb="$work/gazette_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work"; echo "no $deb" >&2; exit 1; }

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log"; echo "lintian reports errors" >&2; exit 1; }

status=0
contents="$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')"
for file in /usr/bin/gazette /usr/bin/gazette-feeds \
            /usr/libexec/gazette/PKZIP /usr/libexec/gazette/dsz /usr/libexec/gazette/gazette-console.so \
            /usr/libexec/gazette/gazette-door /usr/libexec/gazette/gazette-telnet-guest \
            /usr/share/man/man1/gazette.1 /usr/share/man/man1/gazette-feeds.1 \
            /usr/share/doc/gazette/README.md /usr/share/doc/gazette/hosts.md \
            /usr/share/doc/gazette/drop-files.md /usr/share/doc/gazette/feeds.md \
            /usr/share/doc/gazette/examples/gazette.cfg \
            /usr/share/doc/gazette/examples/gazette-feeds.conf.example \
            /usr/share/gazette/board/gazette.cfg /usr/share/gazette/board/DOOR.SYS \
            /etc/logrotate.d/gazette \
            /lib/systemd/system/gazette-feeds.service /lib/systemd/system/gazette-feeds.timer; do
  # Debian compresses the larger documents.
  grep -Eqx "$file(\.gz)?" <<<"$contents" || { echo "the package lacks $file" >&2; status=1; }
done
depends="$(dpkg-deb -f "$deb" Depends)"
for package in zip lrzsz libncursesw6 libcurl4 libexpat1 libc6; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || { echo "Depends lacks $package: $depends" >&2; status=1; }
done

dpkg -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "dpkg -i failed" >&2; exit 1; }
installed=yes
# Installed, not enabled.
if [ -e /etc/systemd/system/timers.target.wants/gazette-feeds.timer ]; then
  echo "the feed timer was enabled" >&2; status=1
fi
[ -d /var/lib/gazette ] || { echo "no /var/lib/gazette" >&2; status=1; }

# One download through the door the package installed.
GAZETTE_INSTALLED_PREFIX=/usr "$build_dir/tests/e2e_tests" \
  --gtest_filter='InstalledPackage.*' --gtest_brief=1 || status=1

dpkg --purge gazette >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; status=1; }
installed=""
for file in /usr/bin/gazette /usr/libexec/gazette/dsz /etc/logrotate.d/gazette; do
  [ ! -e "$file" ] || { echo "$file is still there after the purge" >&2; status=1; }
done
exit $status
