# The worker's time loop driven by a scripted process 0 through control
# codes 1 to 4.
add_executable(time_loop_probe ${CMAKE_CURRENT_LIST_DIR}/time_loop_probe.cpp)
target_link_libraries(time_loop_probe PRIVATE vexo_solver vexo_warnings)
vexo_add_mpi_test(NAME time_loop_control_codes NP 3 TIMEOUT 60
                  OUTPUT_REGEX "codes followed"
                  COMMAND $<TARGET_FILE:time_loop_probe>)

# The run set-up over a table of cases (run length, window, groups).
add_executable(setup_probe ${CMAKE_CURRENT_LIST_DIR}/setup_probe.cpp)
target_link_libraries(setup_probe PRIVATE vexo_solver vexo_warnings)
vexo_add_mpi_test(NAME time_loop_run_setup NP 2 TIMEOUT 60
                  OUTPUT_REGEX "set-up as expected"
                  COMMAND $<TARGET_FILE:setup_probe>)

# Checkpoint files shipped between the workers and process 0, both ways.
add_executable(resume_ship_probe ${CMAKE_CURRENT_LIST_DIR}/resume_ship_probe.cpp)
target_link_libraries(resume_ship_probe PRIVATE vexo_solver vexo_warnings)
vexo_add_mpi_test(NAME resume_shipping NP 3 TIMEOUT 120
                  OUTPUT_REGEX "files identical both ways"
                  COMMAND $<TARGET_FILE:resume_ship_probe>)
