# A whole job writes an output index that reads back and names its pulse file.
# master_run_case comes from master_run.cmake.
foreach(np 2 3)
  add_test(NAME output_index_run_np${np}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/output_index_run.sh ${np}
                   $<TARGET_FILE:VEXO_Solver> $<TARGET_FILE:master_run_case>)
  set_tests_properties(output_index_run_np${np} PROPERTIES TIMEOUT 200 PROCESSORS ${np}
                       PASS_REGULAR_EXPRESSION "output_index_run with ${np} processes: as expected")
endforeach()
