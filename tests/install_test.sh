#!/bin/sh
# cmake --install into a temporary prefix: every file where GNUInstallDirs
# puts it, libsektal.so with its SONAME, the desktop entry and the metainfo
# valid, and the programs run from bin/ (libsektal.so and the FFmpeg module
# found by their RPATH).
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
# The FFmpeg module, when built, is found from bin/: a playable copy of the
# test recording (random bytes, no video) is refused by FFmpeg, not for want
# of the module.
case " $* " in
  *libreclift-media.so*)
    "$prefix/bin/reclift-cli" --drive "$work/disk.img" download --disk 1 --from "2024-03-14 00:00:00" \
      --to "2024-03-14 23:59:59" --dest "$work/out" --playable >/dev/null 2>"$work/playable.err" || true
    if grep -q "module cannot be loaded" "$work/playable.err"; then
      echo "the FFmpeg module is not found from the prefix:"; cat "$work/playable.err"; status=1
    fi
    grep -q "^reclift-cli: .*\.dav: " "$work/playable.err" || { echo "no playable copy was tried:"; cat "$work/playable.err"; status=1; } ;;
esac
exit $status
