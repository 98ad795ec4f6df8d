# Parameter sweeps: the configuration block and the per-configuration record
# lists (sweep_run.sh, cases of sweep_case).
#   sweep_lists_np*    the parse-only walk leaves every process's lists as
#                      the plain case's, and replays of configurations 1, 2
#                      and 0 give the plain cases' lists (dumps compared)
#   sweep_results_np*  three configurations moving a point monitor and a
#                      current-on-surface surface against three plain cases,
#                      on 1, 2 and 4 workers
#   sweep_refuse_np3   damaged blocks and lists stop every process in time
#   sweep_resume_*     a job resumed in configuration 2 (see below)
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
# Continuity (tests/e2e/e2e_resume.sh): the sweep saved in the middle of its
# third configuration, stopped and resumed writes every file byte for byte
# as the uninterrupted job; the plain case checks the current-on-surface
# block of the checkpoint alone.
if(TARGET VEXO_Solver)
  set(sweep_resume ${PROJECT_SOURCE_DIR}/tests/e2e/e2e_resume.sh)
  add_test(NAME sweep_resume_config2_w2
           COMMAND ${sweep_resume} ${CMAKE_CURRENT_BINARY_DIR}/sweep_resume 2 $<TARGET_FILE:VEXO_Solver> 300
                   $<TARGET_FILE:sweep_case> case.pcf sweep --workers 2)
  set_tests_properties(sweep_resume_config2_w2 PROPERTIES TIMEOUT 600 PROCESSORS 3
                       ENVIRONMENT "E2E_STORE_RUN=2;OMP_NUM_THREADS=1"
                       PASS_REGULAR_EXPRESSION "e2e_resume: saved at step [0-9]+ of run 2 .* on 2 worker")
  # Resumed without -s: the job starts in the third configuration at once;
  # it replays the lists of the first two, and their files stay.
  add_test(NAME sweep_resume_own_steps_w2
           COMMAND ${sweep_resume} ${CMAKE_CURRENT_BINARY_DIR}/sweep_resume_own 2 $<TARGET_FILE:VEXO_Solver> 200
                   $<TARGET_FILE:sweep_case> case.pcf sweep --workers 2)
  set_tests_properties(sweep_resume_own_steps_w2 PROPERTIES TIMEOUT 600 PROCESSORS 3
                       ENVIRONMENT "E2E_STORE_RUN=2;E2E_RESUME_OWN_STEPS=1;OMP_NUM_THREADS=1"
                       PASS_REGULAR_EXPRESSION "e2e_resume: saved at step [0-9]+ of run 2 .* on 2 worker")
  add_test(NAME sweep_resume_plain_w2
           COMMAND ${sweep_resume} ${CMAKE_CURRENT_BINARY_DIR}/sweep_resume_plain 2 $<TARGET_FILE:VEXO_Solver> 300
                   $<TARGET_FILE:sweep_case> case.pcf plain 1 --workers 2)
  set_tests_properties(sweep_resume_plain_w2 PROPERTIES TIMEOUT 600 PROCESSORS 3 ENVIRONMENT "OMP_NUM_THREADS=1"
                       PASS_REGULAR_EXPRESSION "e2e_resume: saved at .* on 2 worker")
endif()
