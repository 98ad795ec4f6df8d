#!/usr/bin/env bash
# check_layering_test.sh CHECKER SOURCE_ROOT
# The layering check passes on the source tree, and on a scratch copy it
# catches each kind of violation, naming the file and what it includes or
# calls: a folder including a higher layer (base/, frame/, update/), the
# case builder including a solver header other than its stream layer, a
# module including run/, an include of the wrong form, an MPI call outside
# base/, a .cpp its folder does not list, dxf/ including anything outside
# dxf/.
set -u
checker=$1; root=$2
fail() { echo "check_layering_test: $1" >&2; exit 1; }

out=$("$checker" "$root") || fail "the source tree breaks the rules:"$'\n'"$out"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree"
cp -r "$root/solver" "$root/designer" "$root/format" "$root/modeller" "$root/dxf" "$root/dxftiler" "$scratch/tree/"
# copy: the scratch tree back to the source tree (only the files changed).
changed=()
copy() {
  local f
  for f in ${changed[@]+"${changed[@]}"}; do
    if [ -f "$root/$f" ]; then cp "$root/$f" "$scratch/tree/$f"; else rm -f "$scratch/tree/$f"; fi
  done
  changed=()
}
# touch_file FILE: FILE of the scratch tree is about to change.
touch_file() { changed+=("$1"); }
# expect_violation DESCRIPTION PATTERN: the checker fails and prints PATTERN.
expect_violation() {
  local out status
  out=$("$checker" "$scratch/tree"); status=$?
  [ $status -eq 1 ] || fail "$1: exit status $status, not 1"
  grep -qF -- "$2" <<< "$out" || fail "$1: the report does not say \"$2\":"$'\n'"$out"
  echo "caught: $1"
}
# plant_include FILE HEADER: an include of HEADER before the first one of
# FILE; sets planted to its line.
plant_include() {
  touch_file "$1"
  planted=$(grep -n -m 1 '^#include' "$scratch/tree/$1" | cut -d: -f1)
  sed -i "0,/^#include/s//#include \"${2//\//\\/}\"\n&/" "$scratch/tree/$1"
}

# Upward and sideways includes of the low layers: file | header | the report.
while IFS='|' read -r file header report; do
  copy
  plant_include "$file" "$header"
  expect_violation "$file includes $header" "${report/:@:/:$planted:}"
done <<'EOF'
solver/base/Data_Stream.cpp|frame/Grid.h|solver/base/Data_Stream.cpp:@: includes "frame/Grid.h"; base/ includes only base/
solver/frame/Solver_Options.cpp|monitors/Field_DFT.h|solver/frame/Solver_Options.cpp:@: includes "monitors/Field_DFT.h"; frame/ includes only base/ and frame/
solver/frame/Solver_Options.cpp|update/Field_Arrays.h|solver/frame/Solver_Options.cpp:@: includes "update/Field_Arrays.h"; frame/ includes only base/ and frame/
solver/frame/Parallel_Exchange.cpp|materials/Material.h|solver/frame/Parallel_Exchange.cpp:@: includes "materials/Material.h"; frame/ includes only base/ and frame/
solver/frame/Memory_Report.cpp|farfield/FarField.h|solver/frame/Memory_Report.cpp:@: includes "farfield/FarField.h"; frame/ includes only base/ and frame/
solver/update/Field_Update_SSE.cpp|sources/Planewave_Source.h|solver/update/Field_Update_SSE.cpp:@: includes "sources/Planewave_Source.h"; update/ includes only base/, frame/ and update/
solver/update/Field_Update_SSE.cpp|case/Case_File.h|solver/update/Field_Update_SSE.cpp:@: includes "case/Case_File.h"; update/ includes only base/, frame/ and update/
solver/monitors/Field_DFT.cpp|run/Master_Run.h|solver/monitors/Field_DFT.cpp:@: includes "run/Master_Run.h"; only run/ and the tests include run/
EOF

# The include form: file | include | the report.
while IFS='|' read -r file header report; do
  copy
  plant_include "$file" "$header"
  expect_violation "$file includes \"$header\"" "${report/:@:/:$planted:}"
done <<'EOF'
solver/update/Field_Update_SSE.cpp|update/Field_Update.h|solver/update/Field_Update_SSE.cpp:@: includes "update/Field_Update.h" of its own folder with a path; name it without
solver/monitors/Field_DFT.cpp|Grid.h|solver/monitors/Field_DFT.cpp:@: includes "Grid.h", which is not in its folder solver/monitors/
solver/monitors/Field_DFT.cpp|frame/No_Such.h|solver/monitors/Field_DFT.cpp:@: includes "frame/No_Such.h", which is not a header of solver/ named from its root
designer/mesh/CaseStream.cpp|mesh/CaseStream.h|designer/mesh/CaseStream.cpp:@: includes "mesh/CaseStream.h" of its own folder with a path; name it without
designer/mesh/CaseStream.cpp|format/No_Such.h|designer/mesh/CaseStream.cpp:@: includes "format/No_Such.h", which is not in format/
designer/mesh/CaseStream.cpp|solver/materials/Material.h|designer/mesh/CaseStream.cpp:@: includes "solver/materials/Material.h", a header of the solver; the case builder includes only its stream layer
designer/frame/CFDTDValidationJoins.cpp|solver/base/Solver_Fatal.h|designer/frame/CFDTDValidationJoins.cpp:@: includes "solver/base/Solver_Fatal.h", a header of the solver
EOF

copy
touch_file solver/update/Field_Arrays.cpp
printf 'double Now() { return MPI_Wtime(); }\n' >> "$scratch/tree/solver/update/Field_Arrays.cpp"
expect_violation "an MPI call outside base/" 'solver/update/Field_Arrays.cpp'
expect_violation "an MPI call outside base/ (the call named)" 'calls MPI_Wtime outside base/'

copy
touch_file solver/sources/Extra_Source.cpp
printf 'int Extra() { return 1; }\n' > "$scratch/tree/solver/sources/Extra_Source.cpp"
expect_violation "an unlisted source" 'solver/sources/Extra_Source.cpp: not listed in solver/sources/CMakeLists.txt'

copy
touch_file designer/mesh/Extra_Mesh.cpp
printf 'int Extra() { return 1; }\n' > "$scratch/tree/designer/mesh/Extra_Mesh.cpp"
expect_violation "an unlisted builder source" 'designer/mesh/Extra_Mesh.cpp: not listed in designer/mesh/CMakeLists.txt'

copy
touch_file dxf/DXF_Reader.cpp
sed -i '0,/^#include/s//#include "solver\/base\/Data_Stream.h"\n&/' "$scratch/tree/dxf/DXF_Reader.cpp"
expect_violation "dxf/ includes the solver" 'dxf/DXF_Reader.cpp:1: dxf/ includes "solver/base/Data_Stream.h", outside dxf/'

copy
touch_file dxf/DXF_Extra.cpp
printf 'int Extra() { return 1; }\n' > "$scratch/tree/dxf/DXF_Extra.cpp"
expect_violation "an unlisted dxf source" 'dxf/DXF_Extra.cpp: not listed in dxf/CMakeLists.txt'

echo "check_layering_test: the rules hold and every violation is caught"
