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
