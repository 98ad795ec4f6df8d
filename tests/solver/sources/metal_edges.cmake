# The metal-edge check's lists: matched lengths end normally with the same
# collective calls on every process; a worker holding another number of
# entries than process 0 stops the job, process 0 naming the kind.
add_executable(metal_edges_probe ${CMAKE_CURRENT_LIST_DIR}/metal_edges_probe.cpp)
target_link_libraries(metal_edges_probe PRIVATE vexo_solver vexo_warnings)
vexo_add_mpi_test(NAME metal_edges_lists_same_np3 NP 3 TIMEOUT 60
                  PASS_REGEX "metal edge lists on 2 workers: the check ended"
                  FAIL_REGEX "run_mpi: exit status [1-9]"
                  COMMAND $<TARGET_FILE:metal_edges_probe> same)
vexo_add_mpi_test(NAME metal_edges_lists_short_np3 NP 3 TIMEOUT 60 EXPECT_FAIL
                  PASS_REGEX "The metal-edge check of the set-up: 1 worker\\(s\\) hold another number of voltage sources than the 2 of process 0"
                  FAIL_REGEX "the check ended|expected to fail"
                  COMMAND $<TARGET_FILE:metal_edges_probe> short)
