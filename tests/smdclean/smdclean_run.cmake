# smdclean as a program: two runs in a temporary folder (no version file
# beside the executable).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME smdclean_run_in_folder
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/smdclean_run.py $<TARGET_FILE:smdclean>)
set_tests_properties(smdclean_run_in_folder PROPERTIES TIMEOUT 120 PASS_REGULAR_EXPRESSION "smdclean ok")
