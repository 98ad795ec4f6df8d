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

# A job of two excitation groups (and the all-excited one) with a far field
# written for every group: an independent reader of the index finds every
# named far-field file with singleSize bytes per configuration.
add_test(NAME farfield_index_run
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/farfield_index_run.sh $<TARGET_FILE:VEXO_Solver> $<TARGET_FILE:cavity_case>)
set_tests_properties(farfield_index_run PROPERTIES ENVIRONMENT VEXO_TEST_NAME=farfield_index_run TIMEOUT 400 PROCESSORS 3
                     PASS_REGULAR_EXPRESSION "farfield_index_run: every far-field file as the index gives it")
