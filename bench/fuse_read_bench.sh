#!/bin/sh
# bench/fuse_read_bench.sh [BUILD_DIR] [WORK_DIR]
# Sequential read of one 1 GiB recording through reclift-mount (dd bs=1M)
# against reclift-cli cat of the same recording, in one run, the image in
# the page cache for both; prints the ratio of the two rates (goal: 0.8 or
# more), once against cat into /dev/null (the core's raw rate) and once
# against cat piped into dd (the bytes delivered to another process, as the
# mount delivers them). Then four readers of four recordings at once
# against one reader, to show that readers of different files run side by
# side. Needs /dev/fuse and fusermount3.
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

# Four recordings of 256 MiB, read one alone and all four at once.
: > "$work/recs4.txt"
for i in 0 1 2 3; do echo "$((i + 1)) R dav 2024-03-14T0$i:00:00 3600 268435456" >> "$work/recs4.txt"; done
"$mkimage" --size 1207959552 --cluster-sectors 4096 "$work/disk4.img" "$work/recs4.txt" > "$work/mk4.txt"
paths4=$(sed -n 's/^line [0-9]: \/mnt\/\([^ ]*\) .*/\1/p' "$work/mk4.txt")
cat "$work/disk4.img" > /dev/null
readers_once() {
  "$mounter" --read-only --drive "$work/disk4.img" "$work/mnt" 2>"$work/mount.err" \
    || { cat "$work/mount.err" >&2; exit 1; }
  t0=$(now)
  n=0
  for p in $paths4; do
    n=$((n + 1))
    [ "$n" -le "$1" ] || break
    dd if="$work/mnt/$p" of=/dev/null bs=1M status=none &
  done
  wait
  t1=$(now)
  unmount_tree
  elapsed "$t0" "$t1"
}
one_time=$(readers_once 1)
four_time=$(readers_once 4)
for round in 2 3 4 5; do
  one_time=$(best "$one_time" "$(readers_once 1)")
  four_time=$(best "$four_time" "$(readers_once 4)")
done

mib=$(calc "$bytes / 1048576")
printf "recording        %s bytes (%.0f MiB)\n" "$bytes" "$mib"
printf "cat > /dev/null  %.2f s  %5.0f MiB/s (best of 5)\n" "$cat_time" "$(calc "$mib / $cat_time")"
printf "cat | dd bs=1M   %.2f s  %5.0f MiB/s (best of 5)\n" "$pipe_time" "$(calc "$mib / $pipe_time")"
printf "mount, dd bs=1M  %.2f s  %5.0f MiB/s (best of 5)\n" "$mount_time" "$(calc "$mib / $mount_time")"
printf "ratio            %.2f (mount rate / cat > /dev/null rate; goal >= 0.80)\n" "$(calc "$cat_time / $mount_time")"
printf "ratio            %.2f (mount rate / cat | dd rate; goal >= 0.80)\n" "$(calc "$pipe_time / $mount_time")"
printf "1 reader         %5.0f MiB/s (best of 5)\n" "$(calc "256 / $one_time")"
printf "4 readers        %5.0f MiB/s together (best of 5; %.2f x one reader)\n" \
  "$(calc "1024 / $four_time")" "$(calc "4 * $one_time / $four_time")"
