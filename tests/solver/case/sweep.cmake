# Parameter sweeps: the configuration block and the per-configuration record
# lists (sweep_run.sh, cases of sweep_case).
#   sweep_lists_np*    the parse-only walk leaves every process's lists as
#                      the plain case's, and replays of configurations 1, 2
#                      and 0 give the plain cases' lists (dumps compared)
#   sweep_results_np*  three configurations moving a point monitor and a
#                      current-on-surface surface against three plain cases,
#                      on 1, 2 and 4 workers
#   sweep_refuse_np3   damaged blocks and lists stop every process in time
add_executable(sweep_case ${CMAKE_CURRENT_LIST_DIR}/sweep_case.cpp)
target_link_libraries(sweep_case PRIVATE vexo_case_writer vexo_warnings)
add_executable(sweep_probe ${CMAKE_CURRENT_LIST_DIR}/sweep_probe.cpp)
target_link_libraries(sweep_probe PRIVATE vexo_solver vexo_warnings)
set(sweep_run ${CMAKE_CURRENT_LIST_DIR}/sweep_run.sh)
foreach(workers 1 2 4)
  math(EXPR np "${workers} + 1")
  add_test(NAME sweep_lists_np${np}
           COMMAND ${sweep_run} lists $<TARGET_FILE:sweep_case> $<TARGET_FILE:sweep_probe>
                   ${CMAKE_CURRENT_BINARY_DIR}/sweep_lists_${workers} ${workers})
  set_tests_properties(sweep_lists_np${np} PROPERTIES TIMEOUT 300 PROCESSORS ${np}
                       PASS_REGULAR_EXPRESSION "sweep_run: lists ok"
                       FAIL_REGULAR_EXPRESSION "sweep_run: FAIL")
  if(TARGET VEXO_Solver)
    add_test(NAME sweep_results_np${np}
             COMMAND ${sweep_run} results $<TARGET_FILE:sweep_case> $<TARGET_FILE:VEXO_Solver>
                     ${CMAKE_CURRENT_BINARY_DIR}/sweep_results_${workers} ${workers})
    set_tests_properties(sweep_results_np${np} PROPERTIES TIMEOUT 600 PROCESSORS ${np}
                         PASS_REGULAR_EXPRESSION "sweep_run: results ok"
                         FAIL_REGULAR_EXPRESSION "sweep_run: FAIL")
  endif()
endforeach()
if(TARGET VEXO_Solver)
  add_test(NAME sweep_refuse_np3
           COMMAND ${sweep_run} refuse $<TARGET_FILE:sweep_case> $<TARGET_FILE:VEXO_Solver>
                   ${CMAKE_CURRENT_BINARY_DIR}/sweep_refuse 2)
  set_tests_properties(sweep_refuse_np3 PROPERTIES TIMEOUT 600 PROCESSORS 3
                       PASS_REGULAR_EXPRESSION "sweep_run: refuse ok"
                       FAIL_REGULAR_EXPRESSION "sweep_run: FAIL")
endif()
