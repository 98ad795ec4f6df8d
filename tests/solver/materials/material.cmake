# Material records through the whole case path: process 0 reads them, the
# workers receive them and build their maps; every worker compares the
# materials and coefficients of its edges with a table of predictions.
add_executable(material_case_run ${CMAKE_CURRENT_LIST_DIR}/material_case_run.cpp)
target_link_libraries(material_case_run PRIVATE vexo_solver vexo_case_writer vexo_warnings)

# One, two and three workers split the lines differently; the results must
# not change, and the collective and point-to-point traces must agree.
foreach(np 2 3 4)
  foreach(scenario block grid magnetic dispersive)
    vexo_add_mpi_test(NAME material_case_${scenario}_np${np} NP ${np} TIMEOUT 60
                      PASS_REGEX "material case ${scenario}: every edge as expected"
                      FAIL_REGEX "edges differ|did not end|run_mpi: exit status [1-9]"
                      COMMAND $<TARGET_FILE:material_case_run> ${scenario})
  endforeach()
endforeach()

# Refused material input: every process stops and process 0 names the fault.
set(material_fail_badname "refused: the name leaves the working folder")
set(material_fail_badsize "holds 95 bytes instead of 6 x 4 x 4")
set(material_fail_nomagnetic "magnetic material lines in a case without magnetic materials")
set(material_fail_badletter "unknown line letter in the electric material lines")
set(material_fail_badpoles "dispersive pole count -3 is out of range")
foreach(scenario badname badsize nomagnetic badletter badpoles)
  vexo_add_mpi_test(NAME material_case_${scenario}_np3 NP 3 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                    PASS_REGEX "${material_fail_${scenario}}"
                    FAIL_REGEX "every edge as expected|did not end|expected to fail"
                    COMMAND $<TARGET_FILE:material_case_run> ${scenario})
endforeach()
