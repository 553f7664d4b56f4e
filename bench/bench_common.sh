# Shared set-up of the shell benchmarks, sourced with the benchmark's own
# arguments: $1 the build folder (default build/release), $2 the work folder
# (default a new folder under /tmp named after $bench_name).
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
work=${2:-$(mktemp -d "/tmp/reclift-$bench_name-bench-XXXXXX")}
cli=$build/cli/reclift-cli
mkimage=$build/cli/zizo-mkimage
export TZ=UTC

require_programs() {
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "missing $tool (build it first: scripts/build release)" >&2; exit 2; }
  done
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
