#!/bin/sh
# cmake --install into a temporary prefix: every file where GNUInstallDirs
# puts it, libsektal.so with its SONAME, the desktop entry and the metainfo
# valid, and the programs run from bin/ (libsektal.so found by their RPATH).
# usage: install_test.sh BUILD_DIR LIBDIR FILE...  (FILE: expected, relative to the prefix)
set -eu
build=$1 libdir=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in "$@"; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; status=1; }
done
readelf -d "$prefix/$libdir/libsektal.so.0" | grep -q 'SONAME.*\[libsektal\.so\.0\]' || { echo "libsektal.so.0 has no SONAME"; status=1; }
if [ -e "$prefix/share/applications/reclift.desktop" ]; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/reclift.desktop" || status=1
  else
    echo "desktop-file-validate is not installed: the desktop entry is not checked"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >/dev/null || status=1
  else
    echo "appstreamcli is not installed: the metainfo is not checked"
  fi
fi
# Run from the prefix: a version, and a listing of an image made there.
"$prefix/bin/reclift-cli" --version | grep -q '^reclift-cli ' || { echo "reclift-cli --version failed"; status=1; }
echo "1 R dav 2024-03-14T08:00:00 60 100000" >"$work/r.txt"
"$prefix/bin/zizo-mkimage" --size 67108864 "$work/disk.img" "$work/r.txt" >/dev/null
days=$("$prefix/bin/reclift-cli" --drive "$work/disk.img" ls '/mnt/idea0/*')
[ "$days" = "2024-03-14" ] || { echo "listing from the prefix: '$days'"; status=1; }
exit $status
