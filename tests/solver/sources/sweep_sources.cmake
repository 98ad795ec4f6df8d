# Voltage, current and sheet sources and current probes renewed by two
# configuration lists on 1, 3 and 4 workers: every worker's entries as a
# plain case with the last list's values builds them (the voltage path and
# the current loop cross the shared planes, the sheet grows over them, a
# sheet table changes its size and fast axis, a directional sheet moves), the
# probe's and the path's edges weighed once over the workers; the
# collective calls of every process agree in both runs.
add_executable(sweep_sources_probe ${CMAKE_CURRENT_LIST_DIR}/sweep_sources_probe.cpp)
target_link_libraries(sweep_sources_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 4 5)
  math(EXPR workers "${np} - 1")
  add_test(NAME sweep_sources_np${np}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/sweep_sources_run.sh ${np} $<TARGET_FILE:sweep_sources_probe>
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(sweep_sources_np${np} PROPERTIES TIMEOUT 150 PROCESSORS ${np}
                       PASS_REGULAR_EXPRESSION "sweep_sources_run: ${workers} workers, the configuration's entries as the plain case's"
                       FAIL_REGULAR_EXPRESSION "MISMATCH|did not end|differ")
endforeach()

# Refused configuration records: process 0 names the record and the source
# before anything is sent, and every process ends within the timeout.
set(sweep_refused_unknown_voltage "the configuration renews the voltage source \"nosuch\", which the case does not have \\(record 113")
set(sweep_refused_unknown_current "the configuration renews the current source \"nosuch\", which the case does not have \\(record 114")
set(sweep_refused_unknown_sheet "the configuration renews the planar sheet \"nosuch\", which the case does not have \\(record 117")
set(sweep_refused_unknown_probe "the configuration renews the current output \"nosuch\", which the case does not have \\(record 130")
set(sweep_refused_table_size "the sample table of sheet \"table\" has 3 x 2 positions but 5 samples \\(record 117")
set(sweep_refused_table_small "the sample table of sheet \"table\" has 2 samples, fewer than 3 \\(record 117")
set(sweep_refused_directional "the configuration makes the plain sheet \"sheet\" directional \\(direction 1\\)")
foreach(scenario unknown_voltage unknown_current unknown_sheet unknown_probe table_size table_small
        directional)
  vexo_add_mpi_test(NAME sweep_sources_refused_${scenario}_np4 NP 4 TIMEOUT 60 EXPECT_FAIL
                    PASS_REGEX "${sweep_refused_${scenario}}"
                    FAIL_REGEX "was accepted|did not end|expected to fail"
                    COMMAND $<TARGET_FILE:sweep_sources_probe> ${scenario})
endforeach()

# Swept cases through the solver (sweep_sources_e2e.sh, cases of
# sweep_sources_case): three configurations moving a voltage source, a
# current loop across the shared planes, a sheet that changes its size and a
# probe that moves with its loop, against three plain cases, within 1e-6 of
# each result file's peak on 1, 2 and 4 workers; refused configuration
# records stop every process in time.
if(TARGET VEXO_Solver)
  add_executable(sweep_sources_case ${CMAKE_CURRENT_LIST_DIR}/sweep_sources_case.cpp)
  target_link_libraries(sweep_sources_case PRIVATE vexo_case_writer vexo_warnings)
  set(sweep_sources_e2e ${CMAKE_CURRENT_LIST_DIR}/sweep_sources_e2e.sh)
  foreach(workers 1 2 4)
    math(EXPR np "${workers} + 1")
    add_test(NAME sweep_sources_results_np${np}
             COMMAND ${sweep_sources_e2e} results $<TARGET_FILE:sweep_sources_case> $<TARGET_FILE:VEXO_Solver>
                     ${CMAKE_CURRENT_BINARY_DIR}/sweep_sources_results_${workers} ${workers})
    set_tests_properties(sweep_sources_results_np${np} PROPERTIES TIMEOUT 600 PROCESSORS ${np}
                         PASS_REGULAR_EXPRESSION "sweep_sources_e2e: results ok"
                         FAIL_REGULAR_EXPRESSION "sweep_sources_e2e: FAIL")
  endforeach()
  # The same in two excitation groups, the loop and a source changing their
  # group between configurations: process 0's own sources follow the
  # renewed keys, so every group run pairs and its files agree.
  foreach(workers 2 4)
    math(EXPR np "${workers} + 1")
    add_test(NAME sweep_sources_groups_np${np}
             COMMAND ${sweep_sources_e2e} results $<TARGET_FILE:sweep_sources_case> $<TARGET_FILE:VEXO_Solver>
                     ${CMAKE_CURRENT_BINARY_DIR}/sweep_sources_groups_${workers} ${workers} groups-)
    set_tests_properties(sweep_sources_groups_np${np} PROPERTIES TIMEOUT 600 PROCESSORS ${np}
                         PASS_REGULAR_EXPRESSION "sweep_sources_e2e: results ok"
                         FAIL_REGULAR_EXPRESSION "sweep_sources_e2e: FAIL")
  endforeach()
  add_test(NAME sweep_sources_refuse_np3
           COMMAND ${sweep_sources_e2e} refuse $<TARGET_FILE:sweep_sources_case> $<TARGET_FILE:VEXO_Solver>
                   ${CMAKE_CURRENT_BINARY_DIR}/sweep_sources_refuse 2)
  set_tests_properties(sweep_sources_refuse_np3 PROPERTIES TIMEOUT 300 PROCESSORS 3
                       PASS_REGULAR_EXPRESSION "sweep_sources_e2e: refuse ok"
                       FAIL_REGULAR_EXPRESSION "sweep_sources_e2e: FAIL")
endif()

# A scene with an optimised parameter through caseforge and the solver: the
# parameter moves a voltage source, a current loop and the probe around it
# and sets a sheet's width; each configuration against the plain case of
# its value on 1, 2 and 4 workers (sweep_sources_scene.sh).
if(TARGET VEXO_Solver AND TARGET caseforge)
  foreach(workers 1 2 4)
    math(EXPR np "${workers} + 1")
    add_test(NAME sweep_sources_scene_np${np}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/sweep_sources_scene.sh $<TARGET_FILE:caseforge>
                     $<TARGET_FILE:VEXO_Solver> ${CMAKE_CURRENT_BINARY_DIR}/sweep_sources_scene_${workers} ${workers})
    set_tests_properties(sweep_sources_scene_np${np} PROPERTIES TIMEOUT 600 PROCESSORS ${np}
                         PASS_REGULAR_EXPRESSION "sweep_sources_scene: ok"
                         FAIL_REGULAR_EXPRESSION "sweep_sources_scene: FAIL")
  endforeach()
endif()
