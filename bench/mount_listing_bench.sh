#!/bin/sh
# bench/mount_listing_bench.sh [BUILD_DIR] [WORK_DIR] [OTHER_BUILD...]
# Small-file listing: 1,920 recordings of 64 KiB (16 channels, 4 a day for
# 30 days) on a sparse 1 TiB image. Times reclift-cli search --channel all
# over the 30 days and ls -lR over reclift-mount (the first listing after a
# fresh mount, then the best of the listings after it) against ls -lR of a
# tree of empty files of the same names on WORK_DIR's file system (ext4 is
# the peer to compare with). Every build given (BUILD_DIR first) is measured
# in the same run, rounds taking turns; best of 7. Needs /dev/fuse and
# fusermount3.
set -eu
bench_name=mount-listing
. "$(dirname "$0")/bench_common.sh"
shift 2 2>/dev/null || shift $#
builds="$build $*"
for b in $builds; do require_programs "$b/cli/reclift-cli" "$b/mount/reclift-mount"; done
require_programs "$mkimage"
mkdir -p "$work/mnt" "$work/tree"
cleanup() {
  fusermount3 -u "$work/mnt" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ROUNDS=7

: > "$work/recs.txt"
for day in $(seq 1 30); do
  d=$(printf "%02d" "$day")
  for hour in 00 06 12 18; do
    for ch in $(seq 1 16); do echo "$ch R dav 2024-04-${d}T$hour:00:00 7200 65536" >> "$work/recs.txt"; done
  done
done
image=$work/s16.img
"$mkimage" --size 1099511627776 --cluster-sectors 4096 "$image" "$work/recs.txt" > "$work/mk.txt"
mounter=$build/mount/reclift-mount
"$mounter" --read-only --drive "$image" "$work/mnt" 2>/dev/null
(cd "$work/mnt" && find . -mindepth 1 -type d) | (cd "$work/tree" && xargs mkdir -p)
(cd "$work/mnt" && find . -type f) | (cd "$work/tree" && xargs touch)
fusermount3 -u "$work/mnt"
files=$(find "$work/tree" -type f | wc -l)

ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }
best() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
timed() { t0=$(now); "$@" >/dev/null 2>&1; t1=$(now); ms "$t0" "$t1"; }

peer=""
for round in $(seq $ROUNDS); do
  peer=$(best "$peer" "$(timed ls -lR "$work/tree")")
  n=0
  for b in $builds; do
    n=$((n + 1))
    s=$(timed "$b/cli/reclift-cli" --read-only --drive "$image" search --disk 1 --channel all \
          --from "2024-04-01 00:00:00" --to "2024-04-30 23:59:59")
    "$b/mount/reclift-mount" --read-only --drive "$image" "$work/mnt" 2>/dev/null
    first=$(timed ls -lR "$work/mnt")
    again=""
    for i in 1 2 3; do again=$(best "$again" "$(timed ls -lR "$work/mnt")"); done
    fusermount3 -u "$work/mnt"
    eval "search_$n=\$(best \"\${search_$n:-}\" $s)"
    eval "first_$n=\$(best \"\${first_$n:-}\" $first)"
    eval "again_$n=\$(best \"\${again_$n:-}\" $again)"
  done
done

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "ls -lR of $files empty files of the same names ($(stat -f -c %T "$work/tree")): $peer ms"
n=0
for b in $builds; do
  n=$((n + 1))
  eval "s=\$search_$n f=\$first_$n a=\$again_$n"
  echo "== $b"
  echo "  search --channel all, 30 days:   $s ms  ($(calc "$s / $peer" | cut -c1-4) x ls -lR of the tree; goal <= 1.2)"
  echo "  ls -lR of the mount, first:      $f ms  ($(calc "$f / $peer" | cut -c1-4) x)"
  echo "  ls -lR of the mount, again:      $a ms  ($(calc "$a / $peer" | cut -c1-4) x)"
done
