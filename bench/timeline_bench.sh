#!/bin/sh
# The desktop time line on the 8 TiB/32-channel/60-day image of the
# search-scale benchmark (sparse; 30-minute recordings interleaved in time):
# from the search's end to the whole 60 days drawn, zoom and pan repaints,
# and the memory per recording. Usage: bench/timeline_bench.sh [BUILD] [WORK]
bench_name=timeline
. "$(dirname "$0")/bench_common.sh"
maker=$build/bench/interleaved-image
program=$build/bench/timeline_bench
require_programs "$maker" "$program"
image=$work/disk-8tib.img
"$maker" "$image" 8 32 60 || exit 1
"$maker" --raw-read "$image"
"$program" "$image" 2024-03-01 2024-04-29
rm -f "$image"
