# The result-path broadcast under mpirun: paths that fit arrive whole (the
# traces agree: one 1024-char broadcast per path); a longer one stops the
# job on process 0 with a message naming it.
add_executable(path_field_probe ${CMAKE_CURRENT_LIST_DIR}/path_field_probe.cpp)
target_link_libraries(path_field_probe PRIVATE vexo_solver vexo_warnings)
vexo_add_mpi_test(NAME base_path_field_fit NP 3 TIMEOUT 30
                  OUTPUT_REGEX "every path arrived whole"
                  COMMAND $<TARGET_FILE:path_field_probe> fit)
vexo_add_mpi_test(NAME base_path_field_too_long NP 3 TIMEOUT 30 EXPECT_FAIL
                  OUTPUT_REGEX "The probe result file path /out/p+ is 1024 characters long; at most 1023 fit"
                  COMMAND $<TARGET_FILE:path_field_probe> long)
