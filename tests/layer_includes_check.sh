#!/bin/sh
# The layers do not reach up: no file of the volume layer includes a header
# of the file layer, the adapter or the system that joins them, and no file
# of the file layer includes one of the adapter or the system.
set -u
src="$1/src"
status=0
check() {
  layer=$1
  shift
  for above in "$@"; do
    found=$(grep -ln "#include \"$above/" "$src/$layer"/*.cpp "$src/$layer"/*.h 2>/dev/null)
    for f in $found; do
      echo "src/$layer/$(basename "$f") includes a header of src/$above"
      status=1
    done
  done
}
check volume file adapt system
check file adapt system
exit $status
