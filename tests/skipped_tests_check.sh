#!/bin/sh
# scripts/skipped-tests on a made ctest log: each skip is listed under its
# kind with its reason, and only a package skip fails under CI=true.
# Usage: skipped_tests_check.sh PROJECT_DIR
root=${1:?usage: skipped_tests_check.sh PROJECT_DIR}
script="$root/scripts/skipped-tests"
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
failed=0

# block NAME LINES...: one test's block as ctest writes it into LastTest.log.
block() {
  name=$1
  shift
  printf '%s\n' "1/9 Testing: $name" "1/9 Test: $name" 'Command: "/b/t" "--gtest_filter='"$name"'"' \
    "Output:" "----------------------------------------------------------" \
    "Running main() from gmock_main.cc" "[ RUN      ] $name" "$@" "<end of output>" "Test time =   0.01 sec"
}
skipped() {  # skipped NAME MESSAGE_LINES...
  name=$1
  shift
  block "$name" "../../../tests/x_test.cpp:12: Skipped" "$@" "[  SKIPPED ] $name (0 ms)" \
    "[  SKIPPED ] 1 test, listed below:" "[  SKIPPED ] $name"
}

# expect WHAT CI LOG STATUS OUTPUT: the script's output and exit status on LOG.
expect() {
  out=$(CI=$2 sh "$script" "$3" 2>"$dir/err")
  status=$?
  if [ "$status" != "$4" ] || [ "$out" != "$5" ]; then
    printf '%s: status %s (wanted %s), output:\n%s\nwanted:\n%s\n' "$1" "$status" "$4" "$out" "$5" >&2
    failed=1
  fi
}

{
  block Plain.Passes "[       OK ] Plain.Passes (3 ms)" "[  PASSED  ] 1 test."
  skipped Mounted.Ls "needs machine: no permission for /dev/fuse (ask for access to it, or run as root)"
  skipped Report.Playable "needs package ffmpeg: ffmpeg is not installed"
  skipped Zone.Days.UTC "no expected values" "for this zone"
  skipped Loop.Attach "needs machine: no loop device: needs root"
  skipped Bare.Skip
  skipped Ewf.Sets "needs package ewf-tools: ewf-tools (ewfacquire) are not installed"
} >"$dir/mixed.log"
listing='6 skipped:
  Report.Playable: needs package ffmpeg: ffmpeg is not installed
  Ewf.Sets: needs package ewf-tools: ewf-tools (ewfacquire) are not installed
  Mounted.Ls: needs machine: no permission for /dev/fuse (ask for access to it, or run as root)
  Loop.Attach: needs machine: no loop device: needs root
  Zone.Days.UTC: no expected values for this zone
  Bare.Skip: (no reason given)'
expect "mixed, not CI" "" "$dir/mixed.log" 0 "$listing"
expect "mixed, CI" true "$dir/mixed.log" 1 "$listing"
grep -q "Report.Playable" "$dir/err" && grep -q "Ewf.Sets" "$dir/err" && ! grep -q "Mounted.Ls" "$dir/err" || {
  echo "mixed, CI: standard error should name exactly the package skips:" >&2
  cat "$dir/err" >&2
  failed=1
}

# What the machine lacks, or a reason of no known kind, never fails CI.
{
  skipped Mounted.Ls "needs machine: /dev/fuse is missing (is the fuse kernel module loaded?)"
  skipped Odd.One "the mount did not come up: no"
  block Plain.Passes "[       OK ] Plain.Passes (3 ms)"
} >"$dir/machine.log"
expect "machine only, CI" true "$dir/machine.log" 0 '2 skipped:
  Mounted.Ls: needs machine: /dev/fuse is missing (is the fuse kernel module loaded?)
  Odd.One: the mount did not come up: no'

# A "needs package" without a package name is no package skip.
skipped Odd.Two "needs package: something" >"$dir/unnamed.log"
expect "unnamed package, CI" true "$dir/unnamed.log" 0 '1 skipped:
  Odd.Two: needs package: something'

block Plain.Passes "[       OK ] Plain.Passes (3 ms)" >"$dir/none.log"
expect "nothing skipped, CI" true "$dir/none.log" 0 "no test was skipped"
expect "no log" "" "$dir/missing.log" 2 ""
exit $failed
