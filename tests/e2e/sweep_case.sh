#!/usr/bin/env bash
# sweep_case.sh CASEFORGE SCENE OUT PARAM V1 V2 ...
# A swept case from a project scene, as a case writer of the end-to-end
# scripts: SCENE's line "@ARGUMENTS@" becomes an Arguments element with
# PARAM optimised over V1 V2 ... (its current value V1); the scene is
# written beside OUT as OUT.scn and built into OUT by caseforge.
set -eu
[ $# -ge 5 ] || { echo "usage: $0 CASEFORGE SCENE OUT PARAM V1 V2 ..." >&2; exit 2; }
caseforge=$1; scene=$2; out=$3; param=$4; shift 4
opt=""
for v in "$@"; do opt="$opt<OptValue value=\"$v\"/>"; done
args="<Arguments enabled=\"1\"><Argument key=\"$param\" value=\"$1\" optimize=\"1\">$opt</Argument></Arguments>"
awk -v a="$args" '$0 == "@ARGUMENTS@" { print a; next } { print }' "$scene" > "$out.scn"
"$caseforge" "$out.scn" "$out"
