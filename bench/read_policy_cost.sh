#!/bin/sh
# bench/read_policy_cost.sh BEFORE_BUILD AFTER_BUILD: what the read policy
# costs on a healthy disk, before and after in one run: cat of a 200 MB
# recording and a download of four, from an image file and (as root) from a
# read-only loop device over it, each timed REPS times (default 5) alternately
# with the two builds' reclift-cli, the page cache dropped before each run
# where /proc/sys/vm/drop_caches can be written. Prints the median seconds.
set -eu
before=$1 after=$2 reps=${REPS:-5}
work=$(mktemp -d)
loop=""
trap '[ -z "$loop" ] || losetup -d "$loop"; rm -rf "$work"' EXIT
for ch in 1 2 3 4; do echo "$ch R dav 2024-03-14T08:00:00 3600 200000000"; done > "$work/recordings.txt"
"$after/cli/zizo-mkimage" --size 1073741824 "$work/disk.img" "$work/recordings.txt" >/dev/null
drives=$work/disk.img
if [ "$(id -u)" = 0 ] && loop=$(losetup -f --show -r "$work/disk.img" 2>/dev/null); then drives="$drives $loop"; fi
path=/mnt/idea0/2024-03-14/001
name=$("$after/cli/reclift-cli" --drive "$work/disk.img" ls "$path" | cut -f1 | head -1)
drop() { [ -w /proc/sys/vm/drop_caches ] && sync && echo 3 > /proc/sys/vm/drop_caches || true; }
timed() {  # seconds of one run of the command
  drop
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for drive in $drives; do
  for job in cat download; do
    : > "$work/before.t"
    : > "$work/after.t"
    i=0
    while [ $i -lt "$reps" ]; do
      for build in before after; do
        dir=$before
        [ $build = after ] && dir=$after
        rm -rf "$work/dest"
        if [ $job = cat ]; then
          timed "$dir/cli/reclift-cli" --drive "$drive" cat "$path/$name" >> "$work/$build.t"
        else
          timed "$dir/cli/reclift-cli" --drive "$drive" download --disk 1 --from "2024-03-14 00:00:00" \
            --to "2024-03-14 23:59:59" --dest "$work/dest" >> "$work/$build.t"
        fi
      done
      i=$((i + 1))
    done
    printf '%-12s %-8s before %6.2f s   after %6.2f s   (median of %d)\n' "$(basename "$drive")" $job \
      "$(median < "$work/before.t")" "$(median < "$work/after.t")" "$reps"
  done
done
