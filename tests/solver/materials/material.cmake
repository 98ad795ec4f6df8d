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

# Records of a parameter configuration replayed after the case (the
# configuration dispatch's calls, in its order): the case's own lines leave
# the arrays bit for bit; a configuration's brick (crossing the worker
# boundaries) or magnetic block gives the arrays of the plain case built
# with it; lumped elements renewed, moved and left out; dispersive models.
add_executable(opt_material_run ${CMAKE_CURRENT_LIST_DIR}/opt_material_run.cpp)
target_link_libraries(opt_material_run PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 4)
  foreach(scenario replay corner lumped dispersive)
    vexo_add_mpi_test(NAME opt_material_${scenario}_np${np} NP ${np} TIMEOUT 60
                      PASS_REGEX "opt material ${scenario} : as expected"
                      FAIL_REGEX "differs|did not end|run_mpi: exit status [1-9]"
                      COMMAND $<TARGET_FILE:opt_material_run> ${scenario})
  endforeach()
  foreach(scenario brick magnetic)
    vexo_add_mpi_test(NAME opt_material_${scenario}_plain_np${np} NP ${np} TIMEOUT 60
                      PASS_REGEX "opt material ${scenario} plain: as expected"
                      FAIL_REGEX "differs|did not end|run_mpi: exit status [1-9]"
                      COMMAND $<TARGET_FILE:opt_material_run> ${scenario} plain)
    set_tests_properties(opt_material_${scenario}_plain_np${np} PROPERTIES
                         FIXTURES_SETUP opt_material_${scenario}_np${np})
    vexo_add_mpi_test(NAME opt_material_${scenario}_swept_np${np} NP ${np} TIMEOUT 60
                      PASS_REGEX "opt material ${scenario} swept: as expected"
                      FAIL_REGEX "differs|did not end|run_mpi: exit status [1-9]"
                      COMMAND $<TARGET_FILE:opt_material_run> ${scenario} swept)
    set_tests_properties(opt_material_${scenario}_swept_np${np} PROPERTIES
                         FIXTURES_REQUIRED opt_material_${scenario}_np${np})
  endforeach()
endforeach()
vexo_add_mpi_test(NAME opt_material_badletter_np3 NP 3 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                  PASS_REGEX "unknown line letter in the electric material lines of a parameter configuration"
                  FAIL_REGEX "as expected|did not end|expected to fail"
                  COMMAND $<TARGET_FILE:opt_material_run> badletter)

# A swept case through the solver: per configuration a dielectric brick
# whose top crosses the workers' boundary, a Debye slab's thickness and a
# resistor's value change, an inductor stands in all of them; every result
# file of configuration k equals the plain case k's within 1e-6 of its
# peak, on 1, 2 and 4 workers (the case folder's sweep script, its traces
# compared).
add_executable(opt_material_case ${CMAKE_CURRENT_LIST_DIR}/opt_material_case.cpp)
target_link_libraries(opt_material_case PRIVATE vexo_case_writer vexo_warnings)
if(TARGET VEXO_Solver)
  foreach(workers 1 2 4)
    math(EXPR np "${workers} + 1")
    add_test(NAME opt_material_results_np${np}
             COMMAND ${PROJECT_SOURCE_DIR}/tests/solver/case/sweep_run.sh results
                     $<TARGET_FILE:opt_material_case> $<TARGET_FILE:VEXO_Solver>
                     ${CMAKE_CURRENT_BINARY_DIR}/opt_material_results_${workers} ${workers})
    set_tests_properties(opt_material_results_np${np} PROPERTIES TIMEOUT 600 PROCESSORS ${np}
                         PASS_REGULAR_EXPRESSION "sweep_run: results ok"
                         FAIL_REGULAR_EXPRESSION "sweep_run: FAIL")
  endforeach()
endif()
