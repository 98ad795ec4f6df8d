#!/usr/bin/env bash
# builder_same.sh CASEFORGE_A CASEFORGE_B SCENE...: builds every scene with
# both builders (each in a folder of its own, the scene given by its full
# path) and compares the case files byte for byte.  Prints one line per
# scene (same, DIFFERENT, or refused by both / by one) and exits non-zero
# when a case file differs or only one builder wrote it.
set -u
a=$(readlink -f "$1") b=$(readlink -f "$2")
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for scene in "$@"; do
  s=$(readlink -f "$scene")
  name=$(basename "$s" .scn)
  mkdir -p "$work/a/$name" "$work/b/$name"
  (cd "$work/a/$name" && "$a" "$s" case.pcf > log 2>&1); ra=$?
  (cd "$work/b/$name" && "$b" "$s" case.pcf > log 2>&1); rb=$?
  if [ -f "$work/a/$name/case.pcf" ] && [ -f "$work/b/$name/case.pcf" ]; then
    if cmp -s "$work/a/$name/case.pcf" "$work/b/$name/case.pcf"; then
      echo "$name: same ($(stat -c %s "$work/a/$name/case.pcf") bytes)"
    else
      echo "$name: DIFFERENT"; status=1
    fi
  elif [ ! -f "$work/a/$name/case.pcf" ] && [ ! -f "$work/b/$name/case.pcf" ]; then
    echo "$name: refused by both (exit $ra, $rb)"
  else
    echo "$name: written by one builder only (exit $ra, $rb)"; status=1
  fi
done
exit $status
