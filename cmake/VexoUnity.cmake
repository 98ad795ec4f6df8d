# Unity builds of the libraries (see the top-level CMakeLists.txt).
foreach(lib vexo_solver vexo_designer vexo_modeller vexo_dxf vexo_dxftiler)
  set_target_properties(${lib} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endforeach()

# vexo_unity_alone(<target> <source>...): sources of <target> (paths from the
# project root) compiled alone.
function(vexo_unity_alone target)
  set(files)
  foreach(f ${ARGN})
    list(APPEND files ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# The time-stepping kernels: their objects stay those of their own source.
vexo_unity_alone(vexo_solver
  solver/update/Field_Update.cpp solver/update/Field_Update_SSE.cpp solver/update/Update_Rows.cpp
  solver/boundaries/PML_Update.cpp solver/boundaries/PML_Update_SSE.cpp
  solver/monitors/Field_DFT.cpp solver/monitors/Field_in_Box_SSE.cpp)

# Sources whose file-scope names meet another source's in one batch
# (cmake/unity_alone.txt: a target and a source a line).
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt vexo_unity_lines REGEX "^[^#]")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/unity_alone.txt)
foreach(line ${vexo_unity_lines})
  string(REGEX MATCH "^([^ ]+) ([^ ]+)$" m "${line}")
  if(m)
    vexo_unity_alone(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()
