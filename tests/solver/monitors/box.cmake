# Box monitor records (138) on both sides under MPI with 1, 2 and 4
# workers; the collective traces of all processes must agree.
add_executable(box_probe ${CMAKE_CURRENT_LIST_DIR}/box_probe.cpp)
target_link_libraries(box_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  vexo_add_mpi_test(NAME box_records_np${np} NP ${np} TIMEOUT 60
                    OUTPUT_REGEX "box_probe records: as predicted"
                    COMMAND $<TARGET_FILE:box_probe> records)
endforeach()
