# The periodic face set-up on the workers (pbc_faces_probe.cpp): the two
# images of a periodic plane averaged, close images kept, the dual width at
# the plane, the periodic-mode arrays through save and restore; periodic x
# with y periodic or with a PML on y, on one worker (alone along x) and on
# two split along x.
add_executable(pbc_faces_probe ${CMAKE_CURRENT_LIST_DIR}/pbc_faces_probe.cpp)
target_link_libraries(pbc_faces_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(layout xy xpml)
  foreach(w 1 2)
    math(EXPR np "${w} + 1")
    vexo_add_mpi_test(NAME pbc_faces_${layout}_w${w} NP ${np} TIMEOUT 60
                      OUTPUT_REGEX "pbc_faces ${layout} on ${w} workers: images averaged"
                      COMMAND $<TARGET_FILE:pbc_faces_probe> ${layout})
    set_property(TEST pbc_faces_${layout}_w${w} APPEND PROPERTY ENVIRONMENT OMP_NUM_THREADS=1)
  endforeach()
endforeach()
