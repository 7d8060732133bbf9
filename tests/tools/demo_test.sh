#!/usr/bin/env bash
# scripts/demo, headless on a small sample: it must end in a finished transfer whose files, log and
# printed summary agree with the sample phone it made.
#   demo_test.sh <repository> <build folder>
# Exits 77 (skipped) while the program is not built yet.
set -euo pipefail
repo=$1
build=$2

if [ ! -x "$build/bin/tarvane" ] || [ ! -f "$build/bin/data/app.so" ]; then
  echo "skipped: $build/bin/tarvane or its data/app.so is not built"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvane-demo-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY
fail() { echo "FAIL: $*"; echo "--- demo output:"; cat "$work/demo.out"; exit 1; }

sample=(--count 14 --seed 5 --size-scale 0.01)
cd "$work"
status=0
timeout 240 "$repo/scripts/demo" --no-build --build-dir "$build" "${sample[@]}" >"$work/demo.out" 2>&1 || status=$?
[ "$status" -ne 124 ] || fail "scripts/demo did not finish within 240 s"
[ "$status" -eq 0 ] || fail "scripts/demo exited with $status"

output=$work/tarvane-demo-output
log=$(sed -n 's/^CSV log: //p' "$work/demo.out")
[ -n "$log" ] && [ -f "$log" ] || fail "no CSV log path printed, or the file is missing"
[ "$(dirname "$log")" = "$output" ] || fail "the log $log is not in $output"

# The same sample again, to know what the phone held: every photo, video, screenshot and edit file
# of its camera folders must arrive, nothing else.
"$build/bin/make-sample-device" --out "$work/phone" "${sample[@]}" >/dev/null
expected=$(find "$work/phone/storage/DCIM" -type f -regextype posix-extended \
  -iregex '.*\.(heic|heif|jpg|jpeg|dng|gif|tif|tiff|png|mov|mp4|m4v|aae)$' | wc -l)
placed=$(find "$output" -type f ! -name 'transfer-log-*' | wc -l)
[ "$expected" -gt 14 ] || fail "the sample holds only $expected media files"
[ "$placed" -eq "$expected" ] || fail "$placed files placed, the phone held $expected media files"
[ -z "$(find "$output" -path '*/.tarvane_staging/*' -print -quit)" ] || fail "staging files were left behind"
cmp -s <(cd "$work/phone/storage/DCIM" && find . -type f -name 'IMG_*.HEIC' -printf '%f\n' | sort) \
       <(cd "$output" && find . -type f -name 'IMG_*.HEIC' -printf '%f\n' | sort) || fail "HEIC names differ"

# A fresh destination in copy-only mode: every file copiedOnly, one log row each, and the printout says so. The
# rows of files the phone gives no date for add why they are in today's folder. Each file of the camera folders
# that is no media (the sample's .XMP files) stays on the phone with a note row of its own.
others=$(find "$work/phone/storage/DCIM" -type f -regextype posix-extended \
  ! -iregex '.*\.(heic|heif|jpg|jpeg|dng|gif|tif|tiff|png|mov|mp4|m4v|aae)$' | wc -l)
[ "$others" -gt 0 ] || fail "the sample holds no file that is no media"
rows=$(($(wc -l <"$log") - 1))
copied=$(grep -Ec '"copiedOnly","kept on device \(copy-only mode\)(; the phone gave no date for it, so it was filed by today.s date \([0-9-]{10}\)|; filed by the phone.s date: the file has no capture date)?"' "$log" || true)
noted=$(grep -c '"note","not a photo or video; stays on the phone"' "$log" || true)
[ "$rows" -eq $((expected + others)) ] || fail "$rows log rows for $expected files and $others other files"
[ "$copied" -eq "$expected" ] || fail "$copied copiedOnly rows for $expected files"
[ "$noted" -eq "$others" ] || fail "$noted note rows for $others files that are no media"
grep -Eq "^  copiedOnly +$expected\$" "$work/demo.out" || fail "the outcome count is not printed"
folders=$(find "$output" -mindepth 2 -type f -printf '%h\n' | sort -u | wc -l)
[ "$(sed -n '/^Files per dated folder/,/^Outcomes/p' "$work/demo.out" | grep -Ec '^  [0-9]{4}/[0-9]{2} ')" -eq "$folders" ] ||
  fail "not every dated folder is listed"
grep -q '^sha256sum -c: every file OK$' "$work/demo.out" || fail "the checksum list does not check out"
# After the transfer, the captures the phone dates on another day than their files do, the late live photo among them.
sed -n '/^Captures the phone dates on another day/,$p' "$work/demo.out" |
  grep -Eq '^  IMG_[0-9]{4} \(live photo\): taken [0-9-]{10} 23:30 -04:00, the phone dates its video IMG_[0-9]{4}\.MOV [0-9-]{10} 03:30 \(UTC\), another day$' ||
  fail "the live photo whose video the phone dates on the next day is not listed after the transfer"
echo "demo: $expected files placed in $folders dated folders, log $log"
