# Surface-current records on 1, 2 and 4 workers (both sides hold the same
# list, the workers their clipped boxes) and the .sur block protocol on 3
# workers (counts around the block size of 10 000, empty meshes, a file
# that cannot be made) and process 0's window test on 1 and 3 workers;
# the end-of-run write on 1 and 2 workers; the collective traces of all processes must agree.
add_executable(surface_probe ${CMAKE_CURRENT_LIST_DIR}/surface_probe.cpp)
target_link_libraries(surface_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  vexo_add_mpi_test(NAME surface_records_np${np} NP ${np} TIMEOUT 60
                    OUTPUT_REGEX "surface_probe records: as predicted"
                    COMMAND $<TARGET_FILE:surface_probe> records)
endforeach()
vexo_add_mpi_test(NAME surface_sur_np4 NP 4 TIMEOUT 60
                  OUTPUT_REGEX "surface_probe sur: as predicted"
                  COMMAND $<TARGET_FILE:surface_probe> sur)
foreach(np 2 4)
  vexo_add_mpi_test(NAME surface_window_np${np} NP ${np} TIMEOUT 60
                    OUTPUT_REGEX "surface_probe window: as predicted"
                    COMMAND $<TARGET_FILE:surface_probe> window)
endforeach()
foreach(np 2 3)
  vexo_add_mpi_test(NAME surface_write_np${np} NP ${np} TIMEOUT 60
                    OUTPUT_REGEX "surface_probe write: as predicted"
                    COMMAND $<TARGET_FILE:surface_probe> write)
endforeach()
