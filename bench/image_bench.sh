#!/bin/sh
# Imaging a healthy disk image in the page cache: `reclift-cli image` (raw,
# MD5 + SHA-1 + SHA-256) beside dd bs=1M, dc3dd hash=sha256 and ewfacquire
# (no compression, MD5 + SHA-256), into tmpfs (/dev/shm) and onto the disk
# (the work folder, with fsync). Medians of ROUNDS alternating rounds.
# Usage: bench/image_bench.sh [BUILD] [WORK]; IMAGE_GIB (default 8), ROUNDS (5).
bench_name=image
. "$(dirname "$0")/bench_common.sh"
require_programs "$cli" "$mkimage"
gib=${IMAGE_GIB:-8}
rounds=${ROUNDS:-5}
src=$work/src.img
# Recordings of random bytes over most of the disk, so that pass 3 (newest
# first) reads the way it does on a recorder's disk.
head -c 1048576 /dev/urandom >"$work/payload.bin"
count=$((gib * 6))
: >"$work/list.txt"
for n in $(seq 0 $((count - 1))); do
  printf '1 R dav 2024-03-14T%02d:%02d:00 60 134217728 %s\n' $((n / 60)) $((n % 60)) "$work/payload.bin" >>"$work/list.txt"
done
"$mkimage" --size $((gib * 1024 * 1024 * 1024)) --cluster-sectors 2048 "$src" "$work/list.txt" >/dev/null || exit 1
cat "$src" >/dev/null
bytes=$(stat -c %s "$src")

measure() {  # measure NAME DEST_DIR COMMAND...: seconds of one run
  dest=$2; shift 2
  rm -rf "$dest/out"*
  a=$(now); "$@" >/dev/null 2>&1; z=$(now)
  elapsed "$a" "$z"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for where in shm disk; do
  if [ "$where" = shm ]; then dest=/dev/shm/reclift-image-bench; else dest=$work/dest; fi
  mkdir -p "$dest"
  for tool in reclift dd dc3dd ewfacquire; do : >"$work/times.$tool"; done
  for round in $(seq "$rounds"); do
    echo "$(measure reclift "$dest" "$cli" --drive "$src" image --disk 1 --to "$dest/out.img")" >>"$work/times.reclift"
    echo "$(measure dd "$dest" dd if="$src" of="$dest/out.dd" bs=1M conv=fsync)" >>"$work/times.dd"
    if command -v dc3dd >/dev/null; then
      echo "$(measure dc3dd "$dest" dc3dd if="$src" of="$dest/out.dc3dd" hash=sha256)" >>"$work/times.dc3dd"
    fi
    if command -v ewfacquire >/dev/null; then
      echo "$(measure ewfacquire "$dest" ewfacquire -u -t "$dest/out" -c none -d sha256 "$src")" >>"$work/times.ewfacquire"
    fi
  done
  echo "== $gib GiB into $where ($rounds rounds, medians)"
  for tool in reclift dd dc3dd ewfacquire; do
    [ -s "$work/times.$tool" ] || continue
    t=$(median <"$work/times.$tool")
    echo "  $tool: $t s, $(calc "$bytes / $t / 1e9") GB/s"
  done
  rm -rf "$dest"
done
rm -rf "$work"
