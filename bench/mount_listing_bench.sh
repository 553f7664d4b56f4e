#!/bin/sh
# bench/mount_listing_bench.sh [BUILD_DIR] [WORK_DIR] [OTHER_BUILD...]
# Small-file listing: 1,920 recordings of 64 KiB (16 channels, 4 a day for
# 30 days) on a sparse 1 TiB image. Times reclift-cli search --channel all
# over the 30 days, and over reclift-mount ls -l of the partition folder
# (the first listing after a fresh mount), ls -lR (the first after a fresh
# mount, then listed again) against ls -l and ls -lR of a tree of empty
# files of the same names on WORK_DIR's file system (ext4 is the peer to
# compare with). Every build given (BUILD_DIR first) is measured in the
# same run, rounds taking turns; medians of 9 rounds. Needs /dev/fuse and
# fusermount3.
set -eu
bench_name=mount-listing
. "$(dirname "$0")/bench_common.sh"
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
builds="$build $*"
for b in $builds; do require_programs "$b/cli/reclift-cli" "$b/mount/reclift-mount"; done
require_programs "$mkimage"
mkdir -p "$work/mnt" "$work/tree"
cleanup() {
  fusermount3 -u "$work/mnt" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ROUNDS=9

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
folders=$(find "$work/tree" -type d | wc -l)

ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }
timed() { t0=$(now); "$@" >/dev/null 2>&1; t1=$(now); ms "$t0" "$t1"; }
# Appends a figure to the list named $1.
keep() { eval "$1=\"\${$1:-} $2\""; }
median() { echo "$1" | tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for round in $(seq $ROUNDS); do
  keep peer_part "$(timed ls -l "$work/tree/idea0")"
  keep peer "$(timed ls -lR "$work/tree")"
  n=0
  for b in $builds; do
    n=$((n + 1))
    keep "search_$n" "$(timed "$b/cli/reclift-cli" --read-only --drive "$image" search --disk 1 --channel all \
          --from "2024-04-01 00:00:00" --to "2024-04-30 23:59:59")"
    "$b/mount/reclift-mount" --read-only --drive "$image" "$work/mnt" 2>/dev/null
    keep "part_$n" "$(timed ls -l "$work/mnt/idea0")"
    fusermount3 -u "$work/mnt"
    "$b/mount/reclift-mount" --read-only --drive "$image" "$work/mnt" 2>/dev/null
    keep "first_$n" "$(timed ls -lR "$work/mnt")"
    keep "again_$n" "$(timed ls -lR "$work/mnt")"
    fusermount3 -u "$work/mnt"
  done
done

p=$(median "$peer")
pp=$(median "$peer_part")
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; medians of $ROUNDS rounds"
echo "ext4 ($(stat -f -c %T "$work/tree")), $files empty files in $folders folders of the same names:"
echo "  ls -l of the partition folder: $pp ms; ls -lR: $p ms"
n=0
for b in $builds; do
  n=$((n + 1))
  eval "s=\$(median \"\$search_$n\") a=\$(median \"\$part_$n\") f=\$(median \"\$first_$n\") g=\$(median \"\$again_$n\")"
  echo "== $b"
  echo "  search --channel all, 30 days:         $s ms  ($(calc "$s / $p" | cut -c1-4) x ls -lR of the tree; goal <= 1.2)"
  echo "  ls -l of the partition, first:         $a ms  ($(calc "$a / $pp" | cut -c1-4) x ls -l of it on ext4)"
  echo "  ls -lR of the mount, first:            $f ms  ($(calc "$f / $p" | cut -c1-4) x)"
  echo "  ls -lR of the mount, again:            $g ms  ($(calc "$g / $p" | cut -c1-4) x)"
done
