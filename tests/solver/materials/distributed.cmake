# Material lines from the per-worker material files (--distributedmat)
# against the same lines from the case file: the same E and H maps and the
# same permittivity dumps on 1, 2 and 3 workers (the case of the "files"
# runs carries no lines of its own); a corrupt file stops the job.
add_executable(distributed_probe ${CMAKE_CURRENT_LIST_DIR}/distributed_probe.cpp)
target_include_directories(distributed_probe PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(distributed_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
target_include_directories(solver_materials_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)

foreach(w 1 2 3)
  math(EXPR np "${w} + 1")
  foreach(mode case files)
    vexo_add_mpi_test(NAME distributed_${mode}_w${w} NP ${np} TIMEOUT 60
                      PASS_REGEX "distributed ${mode} same on ${w} workers: maps written"
                      FAIL_REGEX "did not end|run_mpi: exit status [1-9]|corrupt|cannot write|no material data file|no parallel-settings"
                      COMMAND $<TARGET_FILE:distributed_probe> ${mode} same)
    set_tests_properties(distributed_${mode}_w${w} PROPERTIES FIXTURES_SETUP distributed_${mode}_w${w})
  endforeach()
  math(EXPR last "${w} - 1")
  foreach(worker RANGE ${last})
    foreach(file maps_${worker}.txt eps_disp${worker}.epsi)
      add_test(NAME distributed_same_w${w}_${file}
               COMMAND ${CMAKE_COMMAND} -E compare_files distributed_case_same_w${w}/${file}
                       distributed_files_same_w${w}/${file})
      set_tests_properties(distributed_same_w${w}_${file} PROPERTIES TIMEOUT 30
                           FIXTURES_REQUIRED "distributed_case_w${w};distributed_files_w${w}")
    endforeach()
  endforeach()
endforeach()

vexo_add_mpi_test(NAME distributed_badline_w2 NP 3 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                  PASS_REGEX "corrupt material data file [^ ]*case-0.smd \\(worker 0, byte offset 89\\): unknown line byte"
                  FAIL_REGEX "maps written|did not end|expected to fail"
                  COMMAND $<TARGET_FILE:distributed_probe> files badline)
