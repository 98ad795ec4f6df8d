# Process 0's far-field writers against a stand-in worker
# (farfield_writers_probe.cpp): for a table of requests every file holds
# its record length times the runs, nothing infinite or NaN without any
# source power, the monostatic records direction-major.
add_executable(farfield_writers_probe ${CMAKE_CURRENT_LIST_DIR}/farfield_writers_probe.cpp)
target_link_libraries(farfield_writers_probe PRIVATE vexo_solver vexo_warnings)
vexo_add_mpi_test(NAME farfield_writers NP 2 TIMEOUT 120
                  OUTPUT_REGEX "farfield_writers: every file holds"
                  COMMAND $<TARGET_FILE:farfield_writers_probe>)
set_property(TEST farfield_writers APPEND PROPERTY ENVIRONMENT OMP_NUM_THREADS=1)
