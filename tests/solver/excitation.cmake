# Voltage and current sources through the whole case path: the reports of
# one step and the injected totals must not depend on the division; the
# collective and point-to-point traces of all processes must agree.
add_executable(excitation_probe ${CMAKE_CURRENT_LIST_DIR}/excitation_probe.cpp)
target_link_libraries(excitation_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)

foreach(np 2 4)
  math(EXPR workers "${np} - 1")
  vexo_add_mpi_test(NAME excitation_case_np${np} NP ${np} TIMEOUT 60
                    PASS_REGEX "excitation case on ${workers} workers: every report as the whole path"
                    FAIL_REGEX "MISMATCH|reports differ|did not end|run_mpi: exit status [1-9]"
                    COMMAND $<TARGET_FILE:excitation_probe>)
endforeach()

# Refused sources: every process stops with a non-zero status within the
# timeout, and process 0 names the source.
set(excitation_fail_zero_length "The source zero is invalid, program exit")
set(excitation_fail_flat_loop "The source loop is invalid, program exit")
set(excitation_fail_outside "the end node 9 along x of source \"zero\" lies outside the grid of 8 cells")
foreach(scenario zero_length flat_loop outside)
  vexo_add_mpi_test(NAME excitation_refused_${scenario}_np4 NP 4 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                    PASS_REGEX "${excitation_fail_${scenario}}"
                    FAIL_REGEX "every report as the whole path|did not end|expected to fail"
                    COMMAND $<TARGET_FILE:excitation_probe> ${scenario})
endforeach()

# Input power of power-accounted voltage sources: process 0's reductions
# answer the workers' one for one, and the source losses do not depend on
# the division.
add_executable(excitation_spectrum_probe ${CMAKE_CURRENT_LIST_DIR}/excitation_spectrum_probe.cpp)
target_link_libraries(excitation_spectrum_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)

foreach(np 2 4)
  math(EXPR workers "${np} - 1")
  vexo_add_mpi_test(NAME excitation_input_power_np${np} NP ${np} TIMEOUT 60
                    PASS_REGEX "input power on ${workers} workers: every source loss as the whole path"
                    FAIL_REGEX "MISMATCH|losses differ|did not end|run_mpi: exit status [1-9]"
                    COMMAND $<TARGET_FILE:excitation_spectrum_probe>)
endforeach()
