#!/bin/sh
# bench/ewf_cat_bench.sh [BUILD_DIR] [WORK_DIR]
# reclift-cli cat of a 1 GiB recording from an EWF image of a ZIZO disk
# against the same from the raw image, both from the page cache; prints the
# ratio of the two times (the EWF decompression and checksums are the cost).
# BUILD_DIR (default build/release) must hold reclift-cli and zizo-mkimage;
# WORK_DIR (default a new folder under /tmp) needs about 2.5 GiB free;
# ewfacquire (ewf-tools) must be installed; EWF_COMPRESSION (default fast) is
# its compression level: none, empty-block, fast or best.
set -eu
bench_name=ewf
. "$(dirname "$0")/bench_common.sh"
require_programs "$cli" "$mkimage"
command -v ewfacquire >/dev/null || { echo "missing ewfacquire (ewf-tools)" >&2; exit 2; }
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "1 R dav 2024-03-14T08:00:00 3600 1073741824" > "$work/recs.txt"
"$mkimage" --size 1207959552 --cluster-sectors 4096 "$work/disk.img" "$work/recs.txt" > "$work/report.txt"
path=$(sed -n 's/^line 1: \(.*\) [0-9]* bytes from byte 0$/\1/p' "$work/report.txt")
ewfacquire -u -q -c "${EWF_COMPRESSION:-fast}" -t "$work/disk" "$work/disk.img" > /dev/null
segments=$(ls "$work"/disk.E* | wc -l)
cat "$work/disk.img" "$work"/disk.E* > /dev/null   # into the page cache

# The best of three runs of one cat; the copy is checked against the raw one.
cat_time() {
  best=""
  for run in 1 2 3; do
    t0=$(now)
    "$cli" --read-only --drive "$1" cat "$path" > "$work/out.bin" 2> "$work/cat.err" \
      || { tail -3 "$work/cat.err" >&2; exit 1; }
    t1=$(now)
    t=$(elapsed "$t0" "$t1")
    best=$(awk -v a="${best:-$t}" -v b="$t" 'BEGIN { printf "%.3f", (b < a) ? b : a }')
  done
  echo "$best"
}

raw=$(cat_time "$work/disk.img")
md5sum < "$work/out.bin" > "$work/raw.md5"
ewf=$(cat_time "$work/disk.E01")
md5sum < "$work/out.bin" | cmp -s - "$work/raw.md5" || { echo "EWF copy differs from the raw copy" >&2; exit 1; }
bytes=$(stat -c %s "$work/out.bin")
echo "recording: $bytes bytes; EWF image: $segments segment(s)"
echo "raw image: ${raw} s ($(awk -v b="$bytes" -v t="$raw" 'BEGIN { printf "%.0f", b / t / 1048576 }') MiB/s)"
echo "EWF image: ${ewf} s ($(awk -v b="$bytes" -v t="$ewf" 'BEGIN { printf "%.0f", b / t / 1048576 }') MiB/s)"
echo "EWF / raw time ratio: $(awk -v a="$ewf" -v b="$raw" 'BEGIN { printf "%.2f", a / b }')"
