# Whole jobs through the run driver of process 0 and the workers' run.
add_executable(master_run_case ${CMAKE_CURRENT_LIST_DIR}/master_run_case.cpp)
target_link_libraries(master_run_case PRIVATE vexo_case_writer vexo_warnings)

# scenario | process counts (see master_run_check.sh for what each checks)
set(master_run_scenarios
  "finish|2,3,5"
  "subset|4"
  "term0|3"
  "term1|3"
  "term2|3"
  "timestep|3"
  "converge|3"
  "threshold|3"
  "store|2"
  "groups|3"
  "badcase|3"
  "fifocase|2"
  "killworker|3"
  "periodic_fixed|2"
  "periodic_extend|3"
  "periodic_converge|2"
  "periodic_store|2"
  "periodic_term0|3"
  "periodic_term2|3"
  "periodic_timestep|3"
  "lostpulse|2"
  "periodic_lostpulse|3")
foreach(entry ${master_run_scenarios})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 scenario)
  list(GET fields 1 counts)
  string(REPLACE "," ";" counts "${counts}")
  set(program $<TARGET_FILE:VEXO_Solver>)
  foreach(np ${counts})
    add_test(NAME master_run_${scenario}_np${np}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/master_run_check.sh ${scenario} ${np}
                     ${program} $<TARGET_FILE:master_run_case>)
    set_tests_properties(master_run_${scenario}_np${np} PROPERTIES ENVIRONMENT VEXO_TEST_NAME=master_run_${scenario}_np${np} TIMEOUT 300 PROCESSORS ${np}
                         PASS_REGULAR_EXPRESSION "master_run_check ${scenario} with ${np} processes: as expected")
  endforeach()
endforeach()
