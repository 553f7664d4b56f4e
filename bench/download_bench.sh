#!/bin/sh
# bench/download_bench.sh [BUILD_DIR] [WORK_DIR]
# 1. reclift-cli download of 2.25 GiB of recordings from an image in the page
#    cache into a folder, against cp of the same number of bytes between the
#    same two places; prints the ratio of the two rates (goal: 0.9 or more).
# 2. An all-channel search over 30 days of a 16-channel disk of 2^31 sectors,
#    with the refresh, one busy channel and one empty channel timed apart to
#    show where the time goes.
# BUILD_DIR (default build/release) must hold reclift-cli and zizo-mkimage;
# WORK_DIR (default a new folder under /tmp) needs about 5 GiB free.
set -eu
bench_name=download
. "$(dirname "$0")/bench_common.sh"
require_programs "$cli" "$mkimage"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "== download: 9 recordings of 256 MiB"
: > "$work/recs.txt"
for i in 0 1 2 3 4 5 6 7 8; do
  echo "1 R dav 2024-03-14T0$i:00:00 3000 268435456" >> "$work/recs.txt"
done
"$mkimage" --size 3221225472 --cluster-sectors 4096 "$work/dl.img" "$work/recs.txt" >/dev/null
cat "$work/dl.img" > /dev/null   # into the page cache

download_once() {
  rm -rf "$work/out"
  sync
  t0=$(now)
  "$cli" --read-only --drive "$work/dl.img" download --disk 1 \
    --from "2024-03-14 00:00:00" --to "2024-03-14 23:59:59" --dest "$work/out" 2>"$work/dl.err" \
    || { tail -5 "$work/dl.err" >&2; exit 1; }
  t1=$(now)
  elapsed "$t0" "$t1"
}
cp_once() {
  rm -f "$work/cp-dst.bin"
  sync
  t0=$(now)
  cp "$work/cp-src.bin" "$work/cp-dst.bin"
  t1=$(now)
  elapsed "$t0" "$t1"
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b < a) ? b : a }'; }

dl_time=$(download_once)
bytes=$(awk -F, 'NR > 1 { sum += $9 } END { printf "%.0f", sum }' "$work/out/reclift-manifest.csv")
# The same number of bytes, from the same file system to the same file system.
head -c "$bytes" "$work/dl.img" > "$work/cp-src.bin"
cat "$work/cp-src.bin" "$work/dl.img" > /dev/null
cp_time=$(cp_once)
# Write-back makes single runs vary: take the best of three, interleaved.
for round in 2 3; do
  dl_time=$(best "$dl_time" "$(download_once)")
  cp_time=$(best "$cp_time" "$(cp_once)")
done
rm -rf "$work/out" "$work/cp-src.bin" "$work/cp-dst.bin" "$work/dl.img"
sync

mib=$(calc "$bytes / 1048576")
printf "bytes copied     %s (%.0f MiB)\n" "$bytes" "$mib"
printf "reclift download %.2f s  %.0f MiB/s (best of 3, with SHA-256 of every file)\n" "$dl_time" "$(calc "$mib / $dl_time")"
printf "cp               %.2f s  %.0f MiB/s (best of 3)\n" "$cp_time" "$(calc "$mib / $cp_time")"
printf "ratio            %.2f (download rate / cp rate; goal >= 0.90)\n" "$(calc "$cp_time / $dl_time")"

echo "== search: 16 channels, 30 days, 2^31 sectors"
: > "$work/recs16.txt"
for day in $(seq 1 30); do
  d=$(printf "%02d" "$day")
  for hour in 00 06 12 18; do
    for ch in $(seq 1 16); do
      echo "$ch R dav 2024-04-${d}T$hour:00:00 21000 65536" >> "$work/recs16.txt"
    done
  done
done
"$mkimage" --size 1099511627776 --cluster-sectors 4096 "$work/s16.img" "$work/recs16.txt" >/dev/null
run() {
  t0=$(now)
  "$cli" --read-only --drive "$work/s16.img" "$@" >"$work/out.txt" 2>/dev/null || true
  t1=$(now)
  printf "%-34s %7.3f s  %6d lines\n" "$label" "$(elapsed "$t0" "$t1")" "$(wc -l < "$work/out.txt")"
}
label="refresh only (status)"; run status
label="search channel 1 (busy)"; run search --disk 1 --channel 1 --from "2024-04-01 00:00:00" --to "2024-04-30 23:59:59"
label="search channel 100 (empty)"; run search --disk 1 --channel 100 --from "2024-04-01 00:00:00" --to "2024-04-30 23:59:59"
label="search all (129 channels x 30 days)"; run search --disk 1 --from "2024-04-01 00:00:00" --to "2024-04-30 23:59:59"
