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

# Planar sheets (record 117) through the whole case path on 1, 3 and 4
# workers: every worker's entries as the sheets were written, the same
# collective calls on every process; in a plane-wave case neither side
# sends or keeps a sheet.
add_executable(planar_probe ${CMAKE_CURRENT_LIST_DIR}/planar_probe.cpp)
target_link_libraries(planar_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 4 5)
  math(EXPR workers "${np} - 1")
  foreach(scenario sheets planewave)
    vexo_add_mpi_test(NAME excitation_planar_${scenario}_np${np} NP ${np} TIMEOUT 60
                      PASS_REGEX "planar ${scenario} on ${workers} workers: every entry as written"
                      FAIL_REGEX "MISMATCH|entries differ|did not end|run_mpi: exit status [1-9]"
                      COMMAND $<TARGET_FILE:planar_probe> ${scenario})
  endforeach()
endforeach()

# Refused sheets: every process stops with a non-zero status within the
# timeout, and process 0 names the case file and the fault.
set(planar_fail_huge_count "Case file planar_case_huge_count_3.pcf: the sample count of sheet \"bad\" 100000000 exceeds the [0-9]+ bytes left")
set(planar_fail_negative_count "Case file planar_case_negative_count_3.pcf: the sample count of sheet \"bad\" -7 is out of range")
set(planar_fail_table_shape "Case file planar_case_table_shape_3.pcf: the sample table of sheet \"bad\" has 2 x 2 positions but 3 samples")
set(planar_fail_descending "Case file planar_case_descending_3.pcf: the sample positions of sheet \"bad\" do not ascend along u")
set(planar_fail_outside "Case file planar_case_outside_3.pcf: the end node 9 along x of sheet \"bad\" lies outside the grid of 8 cells")
set(planar_fail_thick "Plane excitation can be put on single layer only! Please modify the range of excitation. \nCase file planar_case_thick_3.pcf: sheet \"bad\"")
set(planar_fail_component "Case file planar_case_component_3.pcf: the field code 6 of sheet \"bad\" is not a field component")
set(planar_fail_periodic "Only planar source on XY plane is allowed in PBC! Please modify the excitation orientation. \nCase file planar_case_periodic_3.pcf")
set(planar_fail_truncated "Case file planar_case_truncated_3.pcf: record 117 \\(planar excitation\\) at byte offset [0-9]+ runs past the end")
set(planar_fail_order "Case file planar_case_order_3.pcf: the record comes before record 94")
foreach(scenario huge_count negative_count table_shape descending outside thick component periodic
        truncated order)
  vexo_add_mpi_test(NAME excitation_planar_refused_${scenario}_np4 NP 4 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                    PASS_REGEX "${planar_fail_${scenario}}"
                    FAIL_REGEX "every entry as written|was accepted|did not end|expected to fail"
                    COMMAND $<TARGET_FILE:planar_probe> ${scenario})
endforeach()

# The run set-up of received sheets, twice: the increments of the
# directional passes from the received values, which stay as received.
vexo_add_mpi_test(NAME excitation_planar_setup_np4 NP 4 TIMEOUT 60
                  PASS_REGEX "planar setup on 3 workers: every entry as written"
                  FAIL_REGEX "MISMATCH|entries differ|did not end|run_mpi: exit status [1-9]"
                  COMMAND $<TARGET_FILE:planar_probe> setup)

# Process 0's per-step excitation records: the golden bytes of two groups
# read back independently, on 1, 2 and 4 workers, with and without the
# sleeping wait; the collective calls of every process agree.
add_executable(excitation_power_probe ${CMAKE_CURRENT_LIST_DIR}/excitation_power_probe.cpp)
target_link_libraries(excitation_power_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  math(EXPR workers "${np} - 1")
  foreach(mode sleep nosleep)
    vexo_add_mpi_test(NAME excitation_power_records_${mode}_np${np} NP ${np} TIMEOUT 60
                      PASS_REGEX "excitation power records on ${workers} workers: every record as reported"
                      FAIL_REGEX "MISMATCH|records differ|did not end|run_mpi: exit status [1-9]"
                      COMMAND $<TARGET_FILE:excitation_power_probe> ${mode})
  endforeach()
endforeach()

# A restore at a step beyond the written records stops the job and names
# the excitation file.
vexo_add_mpi_test(NAME excitation_power_resume_short_np3 NP 3 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                  PASS_REGEX "Resume data was lost, program exit! The excitation result file excitation_power_out_2_short/Excitation/current_excitation_0_0.dat holds 96 bytes; step 12 needs 104"
                  FAIL_REGEX "every record as reported|did not end|expected to fail"
                  COMMAND $<TARGET_FILE:excitation_power_probe> short)

# Process 0's step with every kind of report: voltage and current sources,
# two ports and three planar sheets (or none) whose worker reports are mock
# senders with the workers' message sequences, on 1, 2 and 4 workers, with
# and without the sleeping wait: holder counts, running sums, records, peaks,
# windows and spectra as sent; the collective calls of every process agree.
add_executable(excitation_power_blocks_probe ${CMAKE_CURRENT_LIST_DIR}/excitation_power_blocks_probe.cpp)
target_link_libraries(excitation_power_blocks_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  math(EXPR workers "${np} - 1")
  foreach(mode sleep nosleep noplanar_sleep noplanar_nosleep)
    vexo_add_mpi_test(NAME excitation_power_blocks_${mode}_np${np} NP ${np} TIMEOUT 60
                      PASS_REGEX "excitation power blocks on ${workers} workers: every pass as sent"
                      FAIL_REGEX "MISMATCH|passes differ|did not end|run_mpi: exit status [1-9]"
                      COMMAND $<TARGET_FILE:excitation_power_blocks_probe> ${mode})
  endforeach()
endforeach()
