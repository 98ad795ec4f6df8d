# Whole jobs through the run driver of process 0 and the workers' run.
add_executable(master_run_case ${CMAKE_CURRENT_LIST_DIR}/master_run_case.cpp)
target_link_libraries(master_run_case PRIVATE vexo_case_writer vexo_warnings)
