#!/bin/sh
# bench/failing_disk_bench.sh [BUILD]: the read policy on emulated failing
# disks (tests/tools/failing_disk over FUSE, root and /dev/fuse needed), beside
# ddrescue on the same emulated disk when it is installed. Two cases over the
# recordings of a six-recording image: 1,000 bad sectors spread evenly, 0.1 s
# per failing read; 8 bad sectors in a row, 1 s per failing read. For each:
# the time, what was saved (checked against the image) and how often the bad
# sectors were read, for a salvaging read of the recordings' sectors, for a
# download of every recording and for ddrescue. BUILD defaults to
# build/release.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
work=$(mktemp -d)
mnt=$work/mnt
mkdir "$mnt"
trap 'fusermount3 -u "$mnt" 2>/dev/null || true; rm -rf "$work"' EXIT

# Six recordings of 2,996,224 bytes, three channels interleaved.
for hour in 08 09; do
  for ch in 1 2 3; do echo "$ch R dav 2024-03-14T$hour:00:00 600 2996224"; done
done > "$work/recordings.txt"
made=$("$build/cli/zizo-mkimage" --size 67108864 "$work/disk.img" "$work/recordings.txt")
# The recordings lie from the first cluster after the reserved ones up to the head.
status=$("$build/cli/reclift-cli" --drive "$work/disk.img" status)
data_off=$(echo "$status" | awk -F'|' '/^\|0\.0 -> 0\.0/ {gsub(/ /, "", $8); print $8; exit}')
reserved=$(echo "$status" | awk -F'|' '/^\|0\.0 -> 0\.0/ {gsub(/ /, "", $9); print $9; exit}')
spc=$(echo "$made" | sed -n 's/.* \([0-9]*\) sectors per cluster.*/\1/p')
head=$(echo "$made" | sed -n 's/.* head \([0-9]*\),.*/\1/p')
first=$((data_off + reserved * spc))
count=$(((head - reserved) * spc))
echo "recordings: sectors $first..$((first + count - 1)) ($count sectors)"

serve() {  # DELAY_MS BAD...
  delay=$1
  shift
  args=""
  for b in "$@"; do args="$args --bad $b"; done
  # shellcheck disable=SC2086
  "$build/tests/failing-disk" --delay "$delay" $args "$work/disk.img" "$mnt" &
  while [ ! -e "$mnt/disk" ]; do sleep 0.05; done
}
unserve() {
  fusermount3 -u "$mnt"
  wait
}
# Failing requests and the most reads any bad sector had.
reads() {
  awk 'NR == 1 {failed = $4} NR > 1 && $2 > most {most = $2} NR > 1 {n++; total += $2}
       END {printf "%d failing reads, bad sectors read at most %d times (%.2f on average)\n", failed, most, total / n}' \
    "$mnt/reads"
}
# Sectors ddrescue rescued in its map file.
rescued() {
  sum=0
  for size in $(awk '/^0x/ && NF == 3 && $3 == "+" {print $2}' "$1"); do sum=$((sum + size)); done
  echo $((sum / 512))
}

# A download of every recording, checked against one from the healthy image:
# bytes that differ from it other than zeros of the holes are wrong.
"$build/cli/reclift-cli" --drive "$work/disk.img" download --disk 1 --from "2024-03-14 00:00:00" \
  --to "2024-03-14 23:59:59" --dest "$work/healthy" >/dev/null 2>&1
download() {  # RETRIES
  rm -rf "$work/out"
  start=$(date +%s.%N)
  "$build/cli/reclift-cli" --retries "$1" --drive "$mnt/disk" download --disk 1 --from "2024-03-14 00:00:00" \
    --to "2024-03-14 23:59:59" --dest "$work/out" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  wrong=0 zeros=0 partial=0
  for f in $(cd "$work/healthy" && find . -name '*.dav'); do
    got=$work/out/$f
    if [ ! -e "$got" ]; then
      got=$work/out/${f%.dav}[partial].dav
      partial=$((partial + 1))
    fi
    wrong=$((wrong + $(cmp -l "$work/healthy/$f" "$got" | awk '$3 != 0' | wc -l)))
    zeros=$((zeros + $(cmp -l "$work/healthy/$f" "$got" | awk '$3 == 0' | wc -l)))
  done
  printf 'download (--retries %s): %.2f s, %d partial copies, %d bytes zero-filled, %d wrong bytes\n  ' "$1" \
    "$(echo "$end - $start" | bc)" "$partial" "$zeros" "$wrong"
}

run_case() {  # NAME DELAY_MS RETRIES BAD...
  name=$1 delay=$2 retries=$3
  shift 3
  echo "== $name: $# bad runs, $delay ms per failing read"
  serve "$delay" "$@"
  printf 'read policy (--retries %s): ' "$retries"
  "$build/bench/salvage_read_bench" "$mnt/disk" "$first" "$count" --retries "$retries" --image "$work/disk.img"
  printf '  '
  reads
  unserve
  serve "$delay" "$@"
  download "$retries"
  reads
  unserve
  if command -v ddrescue >/dev/null; then
    serve "$delay" "$@"
    rm -f "$work/out.img" "$work/map"
    start=$(date +%s.%N)
    ddrescue -q -i $((first * 512)) -s $((count * 512)) "$mnt/disk" "$work/out.img" "$work/map" || true
    end=$(date +%s.%N)
    printf 'ddrescue: %.2f s, %s sectors rescued\n  ' "$(echo "$end - $start" | bc)" "$(rescued "$work/map")"
    reads
    unserve
  fi
}

# 1,000 bad sectors spread evenly over the recordings.
spread=""
step=$((count / 1000))
i=0
while [ $i -lt 1000 ]; do
  spread="$spread $((first + step / 2 + i * step))"
  i=$((i + 1))
done
# shellcheck disable=SC2086
run_case spread 100 2 $spread
# shellcheck disable=SC2086
run_case spread 100 0 $spread
run_case eight 1000 2 "$((first + 3000))+8"
run_case eight 1000 0 "$((first + 3000))+8"
