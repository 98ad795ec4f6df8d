# The Huygens-box accumulation of the workers against process 0's
# convergence twin on 1, 2, 3 and 4 workers, with the running DFTs on and
# off; the collective traces of all processes must agree.
add_executable(farfield_probe ${CMAKE_CURRENT_LIST_DIR}/farfield_probe.cpp)
target_link_libraries(farfield_probe PRIVATE vexo_solver vexo_warnings)
foreach(np 2 3 4 5)
  math(EXPR workers "${np} - 1")
  foreach(mode dft nodft)
    vexo_add_mpi_test(NAME farfield_${mode}_np${np} NP ${np} TIMEOUT 120
                      OUTPUT_REGEX "farfield_probe ${mode} with ${workers} workers: as predicted"
                      COMMAND $<TARGET_FILE:farfield_probe> ${mode})
  endforeach()
endforeach()
