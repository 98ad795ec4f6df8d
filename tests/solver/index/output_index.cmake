# A whole job writes an output index that reads back and names its files:
# the pulse file and the point file of the point monitors.
add_executable(output_index_case ${CMAKE_CURRENT_LIST_DIR}/output_index_case.cpp)
target_link_libraries(output_index_case PRIVATE vexo_case_writer vexo_warnings)
foreach(np 2 3)
  add_test(NAME output_index_run_np${np}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/output_index_run.sh ${np}
                   $<TARGET_FILE:VEXO_Solver> $<TARGET_FILE:output_index_case>)
  set_tests_properties(output_index_run_np${np} PROPERTIES ENVIRONMENT VEXO_TEST_NAME=output_index_run_np${np} TIMEOUT 200 PROCESSORS ${np}
                       PASS_REGULAR_EXPRESSION "output_index_run with ${np} processes: as expected")
endforeach()
