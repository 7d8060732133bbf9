#!/usr/bin/env bash
# The Debian package as a user gets it: builds it from what the build folder holds, unpacks it into a temporary
# root, validates its desktop entry and software-centre description, runs the unpacked program (help, version,
# a headless copy-only transfer of a sample phone) and has lintian look at it.
#   package_check.sh <repository> <build folder>
set -euo pipefail
repo=$1
build=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvane-package-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

package=$(TARVANE_BUILD_DIR=$build "$repo/scripts/package" --no-build)
root=$work/root
dpkg-deb -x "$package" "$root"
version=$(dpkg-deb -f "$package" Version)
echo "package: $(basename "$package"), $(du -k "$package" | cut -f1) KiB; Depends: $(dpkg-deb -f "$package" Depends)"

# The layout the program expects, and what a desktop install adds.
for file in usr/lib/tarvane/tarvane usr/lib/tarvane/data/app.so usr/share/applications/tarvane.desktop \
            usr/share/icons/hicolor/256x256/apps/tarvane.png usr/share/metainfo/org.tarvane.Tarvane.metainfo.xml \
            usr/share/man/man1/tarvane.1.gz usr/share/doc/tarvane/copyright; do
  [ -e "$root/$file" ] || fail "$file is missing from the package"
done
[ "$(readlink -f "$root/usr/bin/tarvane")" = "$root/usr/lib/tarvane/tarvane" ] || fail "usr/bin/tarvane does not lead to the program"
desktop-file-validate "$root/usr/share/applications/tarvane.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.tarvane.Tarvane.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.tarvane.Tarvane.metainfo.xml"
man -l "$root/usr/share/man/man1/tarvane.1.gz" >/dev/null 2>"$work/man.err" && [ ! -s "$work/man.err" ] ||
  fail "the manual page does not render cleanly: $(cat "$work/man.err")"

# The unpacked program, through its link, with no display: help and version need none.
program=$root/usr/bin/tarvane
export XDG_CONFIG_HOME=$work/config HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
 "$program" --help | grep -q -- '--destination DIR' || fail "--help does not list the options"
 [ "$("$program" --version)" = "tarvane $version" ] || fail "--version does not say $version")

# A headless copy-only transfer of a sample phone.
"$build/bin/make-sample-device" --out "$work/phone" --count 8 --seed 3 --size-scale 0.01 >/dev/null
expected=$(find "$work/phone/storage/DCIM" -type f -regextype posix-extended \
  -iregex '.*\.(heic|heif|jpg|jpeg|dng|gif|tif|tiff|png|mov|mp4|m4v|aae)$' | wc -l)
status=0
TARVANE_SIMULATED_DEVICES=$work/phone QT_QPA_PLATFORM=offscreen timeout 120 \
  "$program" --destination "$work/photos" --copy-only --start --exit-when-done >"$work/run.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/run.out" >&2; fail "the unpacked program ended the transfer with status $status"; }
placed=$(find "$work/photos" -type f ! -name 'transfer-log-*' | wc -l)
# An undated file's detail goes on to say it was filed by today's date.
copied=$(cat "$work"/photos/transfer-log-*.csv | grep -c '"copiedOnly","kept on device (copy-only mode)' || true)
[ "$placed" -eq "$expected" ] && [ "$copied" -eq "$expected" ] ||
  fail "$placed files placed and $copied logged as copied; the phone held $expected"
(cd "$work/photos" && sha256sum -c --quiet transfer-log-*.sha256) || fail "the checksum list does not check out"
echo "package: the unpacked program copied $placed files of a sample phone"

# Errors fail the check; warnings are listed. (CI runs as root, which lintian mentions on every run.)
lintian --fail-on error --tag-display-limit 0 "$package" 2> >(grep -v 'root privileges' >&2) | tee "$work/lintian.out" ||
  fail "lintian reports errors"
echo "package: lintian: $(grep -c '^W: ' "$work/lintian.out" || true) warnings, no errors"
