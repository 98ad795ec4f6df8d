#!/usr/bin/env bash
# check_layering_test.sh CHECKER SOURCE_ROOT
# The layering check passes on the source tree, and on a scratch copy it
# catches each kind of violation, naming the file and what it includes or
# calls: base/ including a higher folder, a module including run/, an MPI
# call outside base/, a .cpp its folder does not list, dxf/ including
# anything outside dxf/.
set -u
checker=$1; root=$2
fail() { echo "check_layering_test: $1" >&2; exit 1; }

out=$("$checker" "$root") || fail "the source tree breaks the rules:"$'\n'"$out"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
copy() {
  rm -rf "$scratch/tree" && mkdir -p "$scratch/tree"
  cp -r "$root/solver" "$root/designer" "$root/dxf" "$scratch/tree/"
}
# expect_violation DESCRIPTION PATTERN: the checker fails and prints PATTERN.
expect_violation() {
  local out status
  out=$("$checker" "$scratch/tree"); status=$?
  [ $status -eq 1 ] || fail "$1: exit status $status, not 1"
  grep -qF -- "$2" <<< "$out" || fail "$1: the report does not say \"$2\":"$'\n'"$out"
  echo "caught: $1"
}

copy
sed -i '0,/^#include/s//#include "frame\/Grid.h"\n&/' "$scratch/tree/solver/base/Data_Stream.cpp"
expect_violation "base/ includes frame/" 'solver/base/Data_Stream.cpp:1: base/ includes "frame/Grid.h"'

copy
echo '#include "run/Master_Run.h"' >> "$scratch/tree/solver/monitors/Field_DFT.cpp"
expect_violation "a module includes run/" 'solver/monitors/Field_DFT.cpp'
expect_violation "a module includes run/ (the include named)" 'includes "run/Master_Run.h"'

copy
printf 'double Now() { return MPI_Wtime(); }\n' >> "$scratch/tree/solver/update/Field_Arrays.cpp"
expect_violation "an MPI call outside base/" 'solver/update/Field_Arrays.cpp'
expect_violation "an MPI call outside base/ (the call named)" 'calls MPI_Wtime outside base/'

copy
printf 'int Extra() { return 1; }\n' > "$scratch/tree/solver/sources/Extra_Source.cpp"
expect_violation "an unlisted source" 'solver/sources/Extra_Source.cpp: not listed in solver/sources/CMakeLists.txt'

copy
printf 'int Extra() { return 1; }\n' > "$scratch/tree/designer/mesh/Extra_Mesh.cpp"
expect_violation "an unlisted builder source" 'designer/mesh/Extra_Mesh.cpp: not listed in designer/mesh/CMakeLists.txt'

copy
sed -i '0,/^#include/s//#include "solver\/base\/Data_Stream.h"\n&/' "$scratch/tree/dxf/DXF_Reader.cpp"
expect_violation "dxf/ includes the solver" 'dxf/DXF_Reader.cpp:1: dxf/ includes "solver/base/Data_Stream.h", outside dxf/'

copy
printf 'int Extra() { return 1; }\n' > "$scratch/tree/dxf/DXF_Extra.cpp"
expect_violation "an unlisted dxf source" 'dxf/DXF_Extra.cpp: not listed in dxf/CMakeLists.txt'

echo "check_layering_test: the rules hold and every violation is caught"
