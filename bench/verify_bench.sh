#!/bin/sh
# bench/verify_bench.sh [BUILD_DIR] [WORK_DIR]
# reclift-cli verify of a download folder of 8 recordings of 256 MiB in the
# page cache, against sha256sum of the same files run as four parallel
# processes; prints the ratio of the two rates (goal: 0.9 or more), and
# `report` over the same folder, which reads every file again as well.
# WORK_DIR (default a new folder under /tmp) needs about 4.5 GiB free.
set -eu
bench_name=verify
. "$(dirname "$0")/bench_common.sh"
require_programs "$cli" "$mkimage"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

: > "$work/recs.txt"
for i in 0 1 2 3 4 5 6 7; do
  echo "1 R dav 2024-03-14T0$i:00:00 3000 268435456" >> "$work/recs.txt"
done
"$mkimage" --size 3221225472 --cluster-sectors 4096 "$work/v.img" "$work/recs.txt" >/dev/null
"$cli" --read-only --drive "$work/v.img" download --disk 1 \
  --from "2024-03-14 00:00:00" --to "2024-03-14 23:59:59" --dest "$work/out" 2>/dev/null
rm -f "$work/v.img"
find "$work/out" -name '*.dav' -exec cat {} + > /dev/null   # into the page cache
bytes=$(find "$work/out" -name '*.dav' -exec stat -c %s {} + | awk '{ s += $1 } END { print s }')

sums_once() {
  t0=$(now)
  find "$work/out" -name '*.dav' -print0 | xargs -0 -P 4 -n 2 sha256sum > /dev/null
  t1=$(now)
  elapsed "$t0" "$t1"
}
verify_once() {
  t0=$(now)
  "$cli" verify --dest "$work/out" > /dev/null 2>"$work/verify.err" || { cat "$work/verify.err" >&2; exit 1; }
  t1=$(now)
  elapsed "$t0" "$t1"
}

best_sums=999999
best_verify=999999
for round in 1 2 3; do
  s=$(sums_once)
  v=$(verify_once)
  best_sums=$(calc "$s < $best_sums ? $s : $best_sums")
  best_verify=$(calc "$v < $best_verify ? $v : $best_verify")
done
mib=$(calc "$bytes / 1048576")
echo "files: 8, $mib MiB"
echo "sha256sum x4 processes: $best_sums s ($(calc "$mib / $best_sums") MiB/s)"
echo "reclift-cli verify:     $best_verify s ($(calc "$mib / $best_verify") MiB/s)"
echo "ratio verify / sha256sum x4: $(calc "$best_sums / $best_verify") (goal >= 0.9)"
