#!/bin/sh
# bench/playable_bench.sh [BUILD_DIR] [WORK_DIR]
# reclift-cli download of 16 recordings of an MPEG-4 test pattern (about
# 7 MiB each) with --jobs 8, without and with --playable; prints the best of
# three of each and what the MP4 copies add. The MP4s are remuxed on the
# copy pool's threads as each copy ends, so most of their cost hides behind
# the copies still running. Needs ffmpeg and a build with FFmpeg.
set -eu
bench_name=playable
. "$(dirname "$0")/bench_common.sh"
require_programs "$cli" "$mkimage"
command -v ffmpeg >/dev/null || { echo "missing ffmpeg" >&2; exit 2; }
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=25 -t 120 -c:v mpeg4 -q:v 3 \
  -f mpegts "$work/pattern.ts"
bytes=$(stat -c %s "$work/pattern.ts")
: > "$work/recs.txt"
for i in 00 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15; do
  echo "1 R dav 2024-03-14T$i:00:00 120 $bytes $work/pattern.ts" >> "$work/recs.txt"
done
"$mkimage" --size 1073741824 "$work/p.img" "$work/recs.txt" >/dev/null

download_once() {
  rm -rf "$work/out"
  t0=$(now)
  "$cli" --read-only --drive "$work/p.img" download --disk 1 --from "2024-03-14 00:00:00" \
    --to "2024-03-14 23:59:59" --dest "$work/out" --jobs 8 "$@" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  t1=$(now)
  elapsed "$t0" "$t1"
}

best_copy=999999
best_playable=999999
for round in 1 2 3; do
  c=$(download_once)
  p=$(download_once --playable)
  best_copy=$(calc "$c < $best_copy ? $c : $best_copy")
  best_playable=$(calc "$p < $best_playable ? $p : $best_playable")
done
echo "recordings: 16, $(calc "16 * $bytes / 1048576") MiB"
echo "download:            $best_copy s"
echo "download --playable: $best_playable s (+$(calc "$best_playable - $best_copy") s for 16 MP4s)"
