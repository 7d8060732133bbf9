#!/usr/bin/env bash
# Writes small real pictures and movies with capture dates into the folder given, as the capture date fuzzer's
# starting corpus: random bytes alone seldom reach a movie's key list or an EXIF folder.
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

convert -size 8x8 xc:gray picture.jpg
convert -size 8x8 xc:gray picture.png
convert -size 8x8 xc:gray picture.tif
exiftool -q -q -overwrite_original -DateTimeOriginal="2021:10:03 23:30:00" -OffsetTimeOriginal=-04:00 \
  -CreateDate="2021:10:03 23:30:01" -XMP-photoshop:DateCreated=2021-10-03T23:30:00-04:00 \
  picture.jpg picture.png picture.tif
ffmpeg -loglevel error -f lavfi -i color=c=black:s=16x16:d=0.04 -movflags use_metadata_tags \
  -metadata creation_time=2020-05-06T16:10:00Z -metadata com.apple.quicktime.creationdate=2020-05-07T01:10:00+0900 \
  movie.mov
ffmpeg -loglevel error -f lavfi -i color=c=black:s=16x16:d=0.04 -movflags +faststart \
  -metadata creation_time=2020-05-06T16:10:00Z movie.mp4
exiftool -b -xmp picture.jpg >packet.xmp
exiftool -b -exif picture.jpg >exif.tiff
cp picture.jpg picture.png picture.tif movie.mov movie.mp4 packet.xmp exif.tiff "$out"/
