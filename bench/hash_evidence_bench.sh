#!/bin/sh
# bench/hash_evidence_bench.sh [BUILD_DIR] [WORK_DIR]
# --hash-evidence over a 2 GiB image in the page cache: MD5, SHA-1 and
# SHA-256 in one pass (each on its own thread), against md5sum alone of the
# same image (goal: 0.9 or more of its rate) and against the three
# coreutils sums run one after the other, the three passes it replaces.
# The report's own work is timed apart (a report without --hash-evidence)
# and taken off. WORK_DIR (default a new folder under /tmp) needs 2.1 GiB.
set -eu
bench_name=hash-evidence
. "$(dirname "$0")/bench_common.sh"
require_programs "$cli" "$mkimage"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "1 R dav 2024-03-14T08:00:00 60 1048576" > "$work/recs.txt"
"$mkimage" --size 2147483648 --cluster-sectors 4096 "$work/h.img" "$work/recs.txt" >/dev/null
"$cli" --read-only --drive "$work/h.img" download --disk 1 \
  --from "2024-03-14 00:00:00" --to "2024-03-14 23:59:59" --dest "$work/out" 2>/dev/null
cat "$work/h.img" > /dev/null   # into the page cache
mib=$(calc "$(stat -c %s "$work/h.img") / 1048576")

timed() {
  t0=$(now)
  "$@" > /dev/null 2>"$work/run.err" || { cat "$work/run.err" >&2; exit 1; }
  t1=$(now)
  elapsed "$t0" "$t1"
}
best() { awk 'BEGIN { m = 1e9 } { if ($1 < m) m = $1 } END { printf "%.3f", m }'; }

md5=$(for r in 1 2 3; do timed md5sum "$work/h.img"; echo; done | best)
three=$(for r in 1 2 3; do
  t0=$(now); md5sum "$work/h.img" >/dev/null; sha1sum "$work/h.img" >/dev/null; sha256sum "$work/h.img" >/dev/null
  t1=$(now); elapsed "$t0" "$t1"; echo; done | best)
plain=$(for r in 1 2 3; do timed "$cli" --read-only --drive "$work/h.img" report --dest "$work/out"; echo; done | best)
hashed=$(for r in 1 2 3; do
  timed "$cli" --read-only --drive "$work/h.img" report --dest "$work/out" --hash-evidence; echo; done | best)
hash_only=$(calc "$hashed - $plain")
echo "image: $mib MiB"
echo "md5sum alone:                         $md5 s ($(calc "$mib / $md5") MiB/s)"
echo "md5sum, sha1sum, sha256sum in turn:   $three s"
echo "report without --hash-evidence:       $plain s"
echo "report with --hash-evidence:          $hashed s (hashing $hash_only s, $(calc "$mib / $hash_only") MiB/s)"
echo "ratio hashing / md5sum alone: $(calc "$md5 / $hash_only") (goal >= 0.9)"
echo "ratio hashing / three sums in turn: $(calc "$three / $hash_only")"
