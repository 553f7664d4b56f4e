#!/bin/sh
# Every .cpp under the source folders is named in the CMakeLists.txt of its
# folder or of a folder above it (a file no list names is silently not
# built), and every .h is included by some source (else nothing uses it).
# Usage: source_lists_check.sh PROJECT_DIR
root=${1:?usage: source_lists_check.sh PROJECT_DIR}
cd "$root" || exit 2
folders="driver src app ui cli mount tests bench fuzz"
missing=0

listed() {  # listed FILE: true when an enclosing CMakeLists.txt names it
  dir=$(dirname "$1")
  while :; do
    if [ -f "$dir/CMakeLists.txt" ]; then
      stem=${1#"$dir"/}
      stem=${stem%.cpp}
      grep -Eq "(^|[[:space:]\"(/])$stem(\\.cpp)?([[:space:]\")]|\$)" "$dir/CMakeLists.txt" && return 0
    fi
    [ "${dir%/*}" = "$dir" ] && return 1
    dir=${dir%/*}
  done
}

for f in $(find $folders -name '*.cpp' | sort); do
  if ! listed "$f"; then
    echo "not listed in any CMakeLists.txt: $f" >&2
    missing=1
  fi
done

# A header counts as used when some #include names a tail of its path: the
# include lines come first in the stream ("i NAME"), then the headers ("h PATH").
unused=$({
  find $folders \( -name '*.cpp' -o -name '*.h' \) -exec \
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/i \1/p' {} +
  find $folders -name '*.h' | sort | sed 's/^/h /'
} | awk '$1 == "i" { used["/" $2] = 1; next }
         { for (i = length($2); i > 0; --i)
             if (substr($2, i, 1) == "/" && (substr($2, i) in used)) next
           print $2 }')
for h in $unused; do
  echo "included by no source: $h" >&2
  missing=1
done
exit $missing
