#!/bin/sh
# Hosts see the disk library's public headers only: no file of the core, the
# program's libraries, the skin or the hosts includes a header that lies in
# driver/ itself rather than in driver/public/.
set -u
root="$1"
status=0
for header in "$root"/driver/*.h; do
  name=$(basename "$header")
  found=$(grep -rln --include='*.cpp' --include='*.h' "#include \"$name\"" \
    "$root/src" "$root/app" "$root/ui" "$root/cli" "$root/mount" 2>/dev/null)
  for f in $found; do
    echo "${f#"$root"/} includes driver/$name, which is private to the disk library"
    status=1
  done
done
exit $status
