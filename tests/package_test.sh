#!/bin/sh
# cpack -G DEB: the package passes lintian without errors, holds the programs,
# the library and the manual pages, and, unpacked with dpkg -x, runs and lists
# a test image. Exit 77 (skipped) without the Debian tools.
# usage: package_test.sh BUILD_DIR
set -eu
build=$1
for tool in cpack dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
status=0
lintian --fail-on error "$deb" 2>/dev/null || { echo "lintian found errors"; status=1; }
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/reclift-cli ./usr/bin/zizo-mkimage ./usr/share/doc/reclift/copyright; do
  echo "$contents" | grep -q " $file\$" || { echo "not in the package: $file"; status=1; }
done
echo "$contents" | grep -q 'libsektal\.so\.0' || { echo "not in the package: libsektal.so.0"; status=1; }
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || { echo "the package names no dependencies"; status=1; }
dpkg -x "$deb" "$work/root"
root=$work/root/usr
"$root/bin/reclift-cli" --version | grep -q '^reclift-cli ' || { echo "reclift-cli --version failed"; status=1; }
echo "1 R dav 2024-03-14T08:00:00 60 100000" >"$work/r.txt"
"$root/bin/zizo-mkimage" --size 67108864 "$work/disk.img" "$work/r.txt" >/dev/null
days=$("$root/bin/reclift-cli" --drive "$work/disk.img" ls '/mnt/idea0/*')
[ "$days" = "2024-03-14" ] || { echo "listing from the unpacked package: '$days'"; status=1; }
exit $status
