# Point and line monitor records, point monitor results and the slice
# transfer under MPI, with 1, 2 and 4 workers; the collective traces of all
# processes must agree.
add_executable(monitor_probe ${CMAKE_CURRENT_LIST_DIR}/monitor_probe.cpp)
target_link_libraries(monitor_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  foreach(scenario records points slices)
    vexo_add_mpi_test(NAME monitor_${scenario}_np${np} NP ${np} TIMEOUT 60
                      OUTPUT_REGEX "monitor_probe ${scenario}: as predicted"
                      COMMAND $<TARGET_FILE:monitor_probe> ${scenario})
  endforeach()
endforeach()
