#!/bin/sh
# The recover scan of a 2 TiB partition whose directory area is full (22
# channels recorded side by side until the ring wrapped; zizo-mkimage
# --sparse writes no payload) against a raw read of the directory area.
# Usage: bench/recover_scan_bench.sh [BUILD] [WORK]
set -eu
bench_name=recover-scan
. "$(dirname "$0")/bench_common.sh"
require_programs "$mkimage" "$build/bench/recover_scan_bench"
image=$work/full.img
if [ ! -f "$image" ]; then
  i=1
  while [ $i -le 22 ]; do
    echo "$i R dav 2024-01-01T00:00:00 86400 100000000000"
    i=$((i + 1))
  done >"$work/recordings.txt"
  start=$(now)
  "$mkimage" --sparse --wrap --size 2199023255552 "$image" "$work/recordings.txt" >"$work/mkimage.txt"
  echo "image made in $(elapsed "$start" "$(now)") s: $(head -n 2 "$work/mkimage.txt" | tail -n 1)"
fi
"$build/bench/recover_scan_bench" "$image"
