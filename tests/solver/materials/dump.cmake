# Material dump files written by the workers and read back by the probe's
# own reader of their layout.
add_executable(dump_probe ${CMAKE_CURRENT_LIST_DIR}/dump_probe.cpp)
target_link_libraries(dump_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
vexo_add_mpi_test(NAME dump_brick_np3 NP 3 TIMEOUT 60
                  PASS_REGEX "dump brick: every file as expected"
                  FAIL_REGEX "files differ|did not end|run_mpi: exit status [1-9]"
                  COMMAND $<TARGET_FILE:dump_probe> brick)
vexo_add_mpi_test(NAME dump_three_np2 NP 2 TIMEOUT 60
                  PASS_REGEX "dump three: every file as expected"
                  FAIL_REGEX "files differ|did not end|run_mpi: exit status [1-9]"
                  COMMAND $<TARGET_FILE:dump_probe> three)
vexo_add_mpi_test(NAME dump_negative_np2 NP 2 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                  PASS_REGEX "ERROR 3 3 3 4.000000 -2.000000 4.000000"
                  FAIL_REGEX "every file as expected|went on after|did not end|expected to fail"
                  COMMAND $<TARGET_FILE:dump_probe> negative)
