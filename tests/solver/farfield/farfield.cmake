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
# The far-field evaluation of the workers with process 0's twin on 1, 2 and
# 4 workers: the summed raw records against one worker of the whole grid,
# a stop word at the second frequency, and an intermediate evaluation that
# leaves the final files unchanged, the same two with space down-sampling;
# the collective traces must agree.
add_executable(farfield_eval_probe ${CMAKE_CURRENT_LIST_DIR}/farfield_eval_probe.cpp)
target_link_libraries(farfield_eval_probe PRIVATE vexo_solver vexo_warnings)
foreach(np 2 3 5)
  math(EXPR workers "${np} - 1")
  foreach(mode full stop intermediate coarsefull coarse)
    vexo_add_mpi_test(NAME farfield_eval_${mode}_np${np} NP ${np} TIMEOUT 120
                      OUTPUT_REGEX "farfield_eval_probe ${mode} with ${workers} workers: as predicted"
                      COMMAND $<TARGET_FILE:farfield_eval_probe> ${mode})
  endforeach()
endforeach()
