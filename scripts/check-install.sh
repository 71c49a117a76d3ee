#!/usr/bin/env bash
# Checks what installing delivers: the desktop entry, the AppStream metadata
# and the man pages pass their validators; an install into a temporary DESTDIR
# runs; the Debian package holds the expected files and dependencies.
# Usage: scripts/check-install.sh [PACKAGE_BUILD_DIR]   (default build-package, a clean build)
#        scripts/check-install.sh --in BUILD_DIR        (the package of an existing Release build)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--in" ]; then
  package_args=(--in "${2:?--in needs a build folder}")
  package_dir="$2"
else
  package_dir="${1:-build-package}"
  package_args=("$package_dir")
fi
app_id="io.github.quillon.Quillon"
version="$(sed -n 's/^project(Quillon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

desktop-file-validate "packaging/$app_id.desktop"

# The Release build of the package, installed once more into a DESTDIR.
deb="$(bash scripts/package.sh "${package_args[@]}" | tail -n 1)"
DESTDIR="$work/root" cmake --install "$package_dir" --prefix /usr >/dev/null
root="$work/root/usr"

appstreamcli validate --no-net --pedantic "$root/share/metainfo/$app_id.metainfo.xml"
grep -q "<release version=\"$version\"" "$root/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metadata does not carry version $version"
for page in quillon quillon-cli; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l \
    "$root/share/man/man1/$page.1" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man $page: $warnings"
done

# The installed tool runs from its DESTDIR, on a fixture, and reports the version.
[ "$("$root/bin/quillon-cli" --version)" = "quillon-cli $version" ] || fail "quillon-cli --version"
[ "$("$root/bin/quillon" --version)" = "quillon $version" ] || fail "quillon --version"
printf 'http://a.com/x\nhttp://b.net/y\nplain\n' >"$work/urls.txt"
"$root/bin/quillon-cli" blackwhite "$work/urls.txt" >/dev/null
[ "$(cat "$work/urls.txt.1.txt")" = "$(printf 'http://a.com/x\r\nhttp://b.net/y\r')" ] ||
  fail "the installed quillon-cli split the fixture wrongly"
# Installed, it keeps its log in the user's state folder, never in the prefix.
HOME="$work/home" XDG_STATE_HOME="" "$root/bin/quillon-cli" many --log "$work/urls.txt" >/dev/null
[ -s "$work/home/.local/state/quillon/quillon.log" ] || fail "no log in the user's state folder"
[ ! -e "$root/bin/quillon-cli.log" ] || fail "a log was written into the install folder"

# The package: its files, its fields and dependencies computed from the libraries.
contents="$(dpkg-deb --contents "$deb")"
for path in ./usr/bin/quillon ./usr/bin/quillon-cli "./usr/share/applications/$app_id.desktop" \
  "./usr/share/metainfo/$app_id.metainfo.xml" "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  ./usr/share/man/man1/quillon.1 ./usr/share/man/man1/quillon-cli.1 ./usr/share/quillon/installed; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
for size in 16 32 48 64 128 256; do
  grep -q " ./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png\$" <<<"$contents" ||
    fail "the package lacks the ${size}px icon"
done
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "package version"
depends="$(dpkg-deb --field "$deb" Depends)"
for library in libc6 libstdc++6 libssl3 libutf8proc libqt6widgets6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
for field in Section Maintainer Description Homepage; do
  [ -n "$(dpkg-deb --field "$deb" "$field")" ] || fail "the package has no $field"
done
echo "check-install: $(basename "$deb") is complete"
