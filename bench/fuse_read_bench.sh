#!/bin/sh
# bench/fuse_read_bench.sh [BUILD_DIR] [WORK_DIR]
# Sequential read of one 1 GiB recording through reclift-mount (dd bs=1M)
# against reclift-cli cat of the same recording, in one run, the image in
# the page cache for both; prints the ratio of the two rates (goal: 0.8 or
# more), once against cat into /dev/null (the core's raw rate) and once
# against cat piped into dd (the bytes delivered to another process, as the
# mount delivers them). Needs /dev/fuse and fusermount3.
# BUILD_DIR (default build/release) must hold reclift-cli, zizo-mkimage and
# reclift-mount; WORK_DIR (default a new folder under /tmp) needs about
# 1.2 GiB free.
set -eu
bench_name=fuse
. "$(dirname "$0")/bench_common.sh"
mounter=$build/mount/reclift-mount
require_programs "$cli" "$mkimage" "$mounter"
mkdir -p "$work/mnt"
cleanup() {
  fusermount3 -u "$work/mnt" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

best() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b < a) ? b : a }'; }

echo "1 R dav 2024-03-14T08:00:00 3600 1073741824" > "$work/recs.txt"
"$mkimage" --size 1207959552 --cluster-sectors 4096 "$work/disk.img" "$work/recs.txt" > "$work/mk.txt"
path=$(sed -n 's/^line 1: \(\/mnt\/[^ ]*\) .*/\1/p' "$work/mk.txt")
[ -n "$path" ] || { cat "$work/mk.txt" >&2; exit 1; }
cat "$work/disk.img" > /dev/null   # into the page cache

file="$work/mnt/${path#/mnt/}"

cat_once() {
  t0=$(now)
  "$cli" --read-only --drive "$work/disk.img" cat "$path" >/dev/null 2>&1
  t1=$(now)
  elapsed "$t0" "$t1"
}
pipe_once() {
  t0=$(now)
  "$cli" --read-only --drive "$work/disk.img" cat "$path" 2>/dev/null | dd of=/dev/null bs=1M status=none
  t1=$(now)
  elapsed "$t0" "$t1"
}
# A fresh mount each run: the kernel keeps what it read of a file for the
# life of the mount, so a second read would not go through FUSE.
mount_tree() {
  "$mounter" --read-only --drive "$work/disk.img" "$work/mnt" 2>"$work/mount.err" \
    || { cat "$work/mount.err" >&2; exit 1; }
}
unmount_tree() {
  fusermount3 -u "$work/mnt"
}
mount_once() {
  mount_tree
  t0=$(now)
  dd if="$file" of=/dev/null bs=1M status=none
  t1=$(now)
  unmount_tree
  elapsed "$t0" "$t1"
}

mount_tree
bytes=$(stat -c %s "$file")
unmount_tree
cat_time=$(cat_once)
pipe_time=$(pipe_once)
mount_time=$(mount_once)
for round in 2 3 4 5; do
  cat_time=$(best "$cat_time" "$(cat_once)")
  pipe_time=$(best "$pipe_time" "$(pipe_once)")
  mount_time=$(best "$mount_time" "$(mount_once)")
done

mib=$(calc "$bytes / 1048576")
printf "recording        %s bytes (%.0f MiB)\n" "$bytes" "$mib"
printf "cat > /dev/null  %.2f s  %5.0f MiB/s (best of 5)\n" "$cat_time" "$(calc "$mib / $cat_time")"
printf "cat | dd bs=1M   %.2f s  %5.0f MiB/s (best of 5)\n" "$pipe_time" "$(calc "$mib / $pipe_time")"
printf "mount, dd bs=1M  %.2f s  %5.0f MiB/s (best of 5)\n" "$mount_time" "$(calc "$mib / $mount_time")"
printf "ratio            %.2f (mount rate / cat > /dev/null rate; goal >= 0.80)\n" "$(calc "$cat_time / $mount_time")"
printf "ratio            %.2f (mount rate / cat | dd rate; goal >= 0.80)\n" "$(calc "$pipe_time / $mount_time")"
