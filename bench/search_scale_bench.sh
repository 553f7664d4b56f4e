#!/bin/sh
# Search and listing cost on recorder-sized disks: a 2 TiB/16-channel/30-day
# and an 8 TiB/32-channel/60-day image (sparse files; only the system areas
# hold bytes), 30-minute recordings with clusters interleaved in time order.
# Usage: bench/search_scale_bench.sh [BUILD] [WORK] [OTHER_BUILD...]
# Every build given (BUILD first) is measured in the same run: warm-cache
# times (best of 3), peak RSS of the all-channel search, and, through
# strace, the image reads of each command with the time they would take on
# a spinning disk (8 ms per jump of more than 1 MiB, 150 MB/s).
# SCALE_SIZES="2 8" picks the images; SCALE_STRACE=0 skips the read counts.
bench_name=search-scale
. "$(dirname "$0")/bench_common.sh"
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
builds="$build $*"
maker=${SCALE_MAKER:-$build/bench/interleaved-image}
require_programs "$maker"
sizes=${SCALE_SIZES:-"2 8"}
export SEKTAL_READONLY=1

# run WHAT [PREFIX...]: one measured command, run under the prefix.
run() {
  what=$1; shift
  case $what in
    all) "$@" "$c" --read-only --drive "$image" search --disk 1 --channel all --from "$from" --to "$to" ;;
    one) "$@" "$c" --read-only --drive "$image" search --disk 1 --channel 1 --from "$from" --to "$to" ;;
    first_page) run all "$@" | head -n 100 ;;
    days) "$@" "$c" --read-only --drive "$image" ls '/mnt/idea0/*' ;;
    day) "$@" "$c" --read-only --drive "$image" ls '/mnt/idea0/2024-03-15/001/*' ;;
  esac
}

best_of_3() {  # best wall time in seconds of a command (output discarded)
  best=""
  for round in 1 2 3; do
    a=$(now); run "$1" >/dev/null 2>&1; z=$(now)
    t=$(elapsed "$a" "$z")
    if [ -z "$best" ] || [ "$(calc "$t < $best")" = "1.000000" ]; then best=$t; fi
  done
  echo "$best"
}

# Reads, bytes, jumps and modeled spinning-disk seconds of a command's
# preads on the image.
read_model() {
  run "$1" strace -f -y -e trace=pread64 -o "$work/strace.txt" >/dev/null 2>&1
  awk -v img="$image" '
    index($0, "<" img ">") && /pread64/ {
      if (!match($0, /, [0-9]+, [0-9]+\) = -?[0-9]+$/)) next
      split(substr($0, RSTART + 2), f, /[,)] */)
      size = f[1] + 0; off = f[2] + 0
      reads++; bytes += size
      if (reads > 1 && (off > last + 1048576 || off + size < last - 1048576)) jumps++
      last = off + size
    }
    END { printf "%d reads, %.1f MB, %d jumps, %.2f s modeled\n", reads, bytes / 1e6, jumps, jumps * 0.008 + bytes / 150e6 }
  ' "$work/strace.txt"
}

cold() {  # wall time after dropping the page cache
  sync
  echo 3 >/proc/sys/vm/drop_caches 2>/dev/null || return 1
  a=$(now); run "$1" >/dev/null 2>&1; z=$(now)
  elapsed "$a" "$z"
}

for size in $sizes; do
  case $size in
    2) channels=16; days=30; to="2024-03-30 23:59:59" ;;
    8) channels=32; days=60; to="2024-04-29 23:59:59" ;;
    *) echo "unknown size $size" >&2; exit 2 ;;
  esac
  from="2024-03-01 00:00:00"
  image=$work/disk-${size}tib.img
  "$maker" "$image" "$size" "$channels" "$days" || exit 1
  "$maker" --raw-read "$image"
  for b in $builds; do
    c=$b/cli/reclift-cli
    echo "== $size TiB, $b"
    echo "  search all channels:  $(best_of_3 all) s, $(run all 2>/dev/null | wc -l) lines"
    echo "  first page of 100 of the all-channel search: $(best_of_3 first_page) s"
    echo "  search channel 1:     $(best_of_3 one) s, $(run one 2>/dev/null | wc -l) lines"
    echo "  ls of the days:       $(best_of_3 days) s"
    echo "  ls of one day of 001: $(best_of_3 day) s"
    echo "  peak RSS of the all-channel search: $(run all /usr/bin/time -f %M 2>&1 >/dev/null | tail -1) KiB"
    if [ "${SCALE_STRACE:-1}" = 1 ] && command -v strace >/dev/null; then
      for what in days day one all; do echo "  reads, $what: $(read_model $what)"; done
    fi
    if [ -w /proc/sys/vm/drop_caches ]; then
      for what in days all; do echo "  cold, $what: $(cold $what) s"; done
    fi
  done
  rm -f "$image"
done
rm -f "$work/strace.txt"
