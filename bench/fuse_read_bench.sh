#!/bin/sh
# bench/fuse_read_bench.sh [BUILD_DIR] [WORK_DIR] [OTHER_BUILD...]
# 1. dd bs=1M of a 2 GiB recording through reclift-mount (a fresh mount each
#    run) against dd bs=1M of as many bytes of the image itself, the image in
#    the page cache for both; prints the ratio of the two rates (goal: 0.8 or
#    more).
# 2. Four readers of four 512 MiB recordings at once against one reader, and
#    against four dd of the image's bytes at once: readers of different files
#    should run side by side.
# Every build given (BUILD_DIR first) is measured in the same run, the rounds
# taking turns; best of 5. Needs /dev/fuse and fusermount3. BUILD_DIR
# (default build/release) must hold reclift-cli, zizo-mkimage and
# reclift-mount; WORK_DIR (default a new folder under /tmp) needs about
# 4.5 GiB free.
set -eu
bench_name=fuse
. "$(dirname "$0")/bench_common.sh"
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
builds="$build $*"
for b in $builds; do require_programs "$b/mount/reclift-mount"; done
require_programs "$mkimage"
mkdir -p "$work/mnt"
cleanup() {
  fusermount3 -u "$work/mnt" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ROUNDS=5

best() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (a == "" || b < a) ? b : a }'; }
rate() { awk -v mib="$1" -v s="$2" 'BEGIN { printf "%5.0f MiB/s", mib / s }'; }

# make IMAGE LIST: the image and the mount-relative paths of its recordings.
make_image() {
  "$mkimage" --size 2415919104 --cluster-sectors 4096 "$work/$1" "$work/$2" > "$work/$1.txt"
  sed -n 's/^line [0-9]*: \/mnt\/\([^ ]*\) .*/\1/p' "$work/$1.txt" > "$work/$1.paths"
  [ -s "$work/$1.paths" ] || { cat "$work/$1.txt" >&2; exit 1; }
  cat "$work/$1" > /dev/null   # into the page cache
}

echo "1 R dav 2024-03-14T08:00:00 3600 2147483648" > "$work/one.txt"
make_image one.img one.txt
: > "$work/four.txt"
for i in 0 1 2 3; do echo "$((i + 1)) R dav 2024-03-14T0$i:00:00 3600 536870912" >> "$work/four.txt"; done
make_image four.img four.txt

# A fresh mount each run: the kernel keeps what it read of a file for the
# life of the mount, so a second read might not go through FUSE.
# readers BUILD IMAGE N: seconds for N readers of the first N recordings.
readers() {
  "$1/mount/reclift-mount" --read-only --drive "$work/$2" "$work/mnt" 2>"$work/mount.err" \
    || { cat "$work/mount.err" >&2; exit 1; }
  paths=$(head -n "$3" "$work/$2.paths")
  set -f  # the names hold brackets
  t0=$(now)
  for p in $paths; do
    dd if="$work/mnt/$p" of=/dev/null bs=1M status=none &
  done
  wait
  set +f
  t1=$(now)
  fusermount3 -u "$work/mnt"
  elapsed "$t0" "$t1"
}
# image_readers IMAGE N MIB: seconds for N dd of MIB MiB each of the image.
image_readers() {
  t0=$(now)
  i=0
  while [ "$i" -lt "$2" ]; do
    dd if="$work/$1" of=/dev/null bs=1M count="$3" skip=$((i * $3)) status=none &
    i=$((i + 1))
  done
  wait
  t1=$(now)
  elapsed "$t0" "$t1"
}

dd_one="" dd_four=""
for round in $(seq $ROUNDS); do
  dd_one=$(best "$dd_one" "$(image_readers one.img 1 2048)")
  dd_four=$(best "$dd_four" "$(image_readers four.img 4 512)")
  n=0
  for b in $builds; do
    n=$((n + 1))
    eval "one_$n=\$(best \"\${one_$n:-}\" \"\$(readers $b one.img 1)\")"
    eval "single_$n=\$(best \"\${single_$n:-}\" \"\$(readers $b four.img 1)\")"
    eval "four_$n=\$(best \"\${four_$n:-}\" \"\$(readers $b four.img 4)\")"
  done
done

echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "dd of the image, 2048 MiB:         $(rate 2048 "$dd_one")"
echo "4 dd of the image, 512 MiB each:   $(rate 2048 "$dd_four") together"
n=0
for b in $builds; do
  n=$((n + 1))
  eval "one=\$one_$n single=\$single_$n four=\$four_$n"
  echo "== $b"
  echo "  mount, dd bs=1M of 2048 MiB:     $(rate 2048 "$one")  ratio $(calc "$dd_one / $one" | cut -c1-4) to dd of the image (goal >= 0.80)"
  echo "  mount, 1 reader of 512 MiB:      $(rate 512 "$single")"
  echo "  mount, 4 readers of 512 MiB:     $(rate 2048 "$four") together, $(calc "4 * $single / $four" | cut -c1-4) x one reader, ratio $(calc "$dd_four / $four" | cut -c1-4) to 4 dd of the image"
done
