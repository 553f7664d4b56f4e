#!/bin/sh
# bench/parallel_download_bench.sh [BUILD] [WORK] [OTHER_BUILD...]
# Hashed downloads (SHA-256 manifest) into tmpfs from page-cached images:
#   four   4 recordings of 1.5 GiB, one after the other (6 GiB)
#   small  1,920 recordings of 1.75 MiB (16 channels x 30 days x 4)
#   mixed  16 recordings of 250 MiB recorded at once: clusters interleaved
#   single one recording of 2 GiB
# Every build given (BUILD first) is measured in the same run, rounds
# alternating between builds (median of DL_ROUNDS, default 5), beside dd
# without hash writing the same number of bytes into tmpfs, one dd and four
# at once (dd-x4). Only the copying is timed, never the removal of the
# last copy. Also the peak RSS of each download and, through strace, its
# reads of the image with the time they would take on a spinning disk
# (8 ms per jump of more than 1 MiB, 150 MB/s) against one sequential pass,
# read as fast as the page cache allows and paced like such a disk.
# DL_IMAGES="four small mixed single" picks the images; DL_JOBS="1 0" runs
# the first build with those --jobs values as well (0: the default).
# Needs about 2 x 6 GiB of memory for the largest image and its copy.
bench_name=parallel-download
. "$(dirname "$0")/bench_common.sh"
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
builds="$build $*"
require_programs "$cli" "$mkimage"
mkdir -p "$work"
shm=${DL_TMPFS:-/dev/shm}
out=$(mktemp -d "$shm/reclift-dl-XXXXXX")
trap 'rm -rf "$work" "$out"' EXIT
rounds=${DL_ROUNDS:-5}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

make_image() {  # NAME: the image and its recording list
  : > "$work/recs.txt"
  case $1 in
    four)
      for i in 0 1 2 3; do echo "1 R dav 2024-03-14T0$i:00:00 3000 1610612736" >> "$work/recs.txt"; done
      size=7516192768 ;;
    small)
      for day in $(seq 1 30); do
        for hour in 00 06 12 18; do
          for ch in $(seq 1 16); do
            echo "$ch R dav 2024-03-$(printf %02d "$day")T$hour:00:00 3000 1835008" >> "$work/recs.txt"
          done
        done
      done
      size=4294967296 ;;
    mixed)
      for ch in $(seq 1 16); do echo "$ch R dav 2024-03-14T08:00:00 3600 262144000" >> "$work/recs.txt"; done
      size=8589934592 ;;
    single)
      echo "1 R dav 2024-03-14T08:00:00 3600 2147483648" >> "$work/recs.txt"
      size=3221225472 ;;
  esac
  image=$work/$1.img
  "$mkimage" --size "$size" --cluster-sectors 4096 "$image" "$work/recs.txt" >/dev/null || exit 1
  cat "$image" > /dev/null
}

# download BUILD [JOBS [PREFIX...]]: one download of every recording into
# an empty folder. The last copy is removed first, outside the timing of
# the caller: freeing gigabytes of tmpfs takes about 0.2 s per GiB.
download() {
  c=$1/cli/reclift-cli; j=$2; shift 2
  set -- "$@" "$c" --read-only --drive "$image" download --disk 1 --channel all \
    --from "2024-03-01 00:00:00" --to "2024-03-31 23:59:59" --dest "$out/dl"
  if [ "$j" != 0 ]; then set -- "$@" --jobs "$j"; fi
  "$@" 2>"$work/dl.err" >/dev/null || { tail -3 "$work/dl.err" >&2; return 1; }
}
timed() { rm -rf "$out/dl" "$out"/dd.*; a=$(now); "$@"; z=$(now); elapsed "$a" "$z"; }

# dd of the same number of bytes from the image into tmpfs, in N parts at once.
dd_parts() {
  n=$1; part=$(( (bytes / 1048576 + n - 1) / n ))
  i=0
  while [ $i -lt "$n" ]; do
    dd if="$image" of="$out/dd.$i" bs=1M skip=$((i * part)) count=$part status=none &
    i=$((i + 1))
  done
  wait
}

# read_model BUILD JOBS [PACE]: reads of the image and the modeled times;
# with PACE, every read takes that many more microseconds, as on a
# spinning disk (6990 for a 1 MiB read at 150 MB/s), so the order is the
# one the download takes when the disk, not the hashing, is the limit.
# The image is dropped from the page cache first: a drive that is not in
# memory has one reader, as a spinning disk must.
read_model() {
  pace=${3:+-e inject=pread64:delay_exit=$3}
  rm -rf "$out/dl"
  dd if="$image" iflag=nocache count=0 status=none
  # shellcheck disable=SC2086
  download "$1" "$2" strace -f --seccomp-bpf -y -e trace=pread64 $pace -o "$work/strace.txt"
  awk -v img="$image" '
    index($0, "<" img ">") && /pread64/ {
      if (!match($0, /, [0-9]+, [0-9]+\) = -?[0-9]+( \(DELAYED\))?$/)) next
      split(substr($0, RSTART + 2), f, /[,)] */)
      size = f[1] + 0; off = f[2] + 0
      reads++; bytes += size
      if (reads > 1 && (off > last + 1048576 || off + size < last - 1048576)) jumps++
      last = off + size
    }
    END { printf "%d reads, %d jumps, %.1f s modeled, one pass %.1f s (ratio %.2f)\n", reads, jumps,
          jumps * 0.008 + bytes / 150e6, bytes / 150e6, (jumps * 0.008 + bytes / 150e6) / (bytes / 150e6) }
  ' "$work/strace.txt"
  rm -f "$work/strace.txt"
}

runs=""  # "BUILD:JOBS" of every measured download
for b in $builds; do runs="$runs $b:0"; done
for j in ${DL_JOBS:-}; do [ "$j" = 0 ] || runs="$runs $build:$j"; done

for name in ${DL_IMAGES:-four small mixed single}; do
  make_image "$name"
  rm -rf "$out/dl"
  download "$build" 0 || exit 1
  bytes=$(awk -F, 'NR > 1 { sum += $9 } END { printf "%.0f", sum }' "$out/dl/reclift-manifest.csv")
  files=$(($(wc -l < "$out/dl/reclift-manifest.csv") - 1))
  echo "== $name: $files files, $(calc "$bytes / 1073741824") GiB"
  : > "$work/times.txt"
  for round in $(seq 1 "$rounds"); do
    for r in $runs; do echo "$r $(timed download "${r%:*}" "${r#*:}")" >> "$work/times.txt"; done
    echo "dd $(timed dd_parts 1)" >> "$work/times.txt"
    echo "dd-x4 $(timed dd_parts 4)" >> "$work/times.txt"
  done
  for r in $runs dd dd-x4; do
    t=$(awk -v k="$r" '$1 == k { print $2 }' "$work/times.txt" | median)
    printf "  %-40s %6.2f s %6.2f GB/s\n" "$r" "$t" "$(calc "$bytes / $t / 1e9")"
  done
  for r in $runs; do
    rm -rf "$out/dl"
    rss=$(download "${r%:*}" "${r#*:}" /usr/bin/time -f %M -o "$work/rss.txt" && cat "$work/rss.txt")
    echo "  $r peak RSS $rss KiB"
    if [ "$name" = mixed ]; then
      echo "  $r reads: $(read_model "${r%:*}" "${r#*:}")"
      echo "  $r reads, paced as a spinning disk: $(read_model "${r%:*}" "${r#*:}" 6990)"
    fi
  done
  rm -f "$image"
done
