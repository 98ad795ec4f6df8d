# Record 139 under MPI with 1, 2 and 4 workers (the collective traces of all
# processes must agree), and broken records that stop the job.
add_executable(poynting_probe ${CMAKE_CURRENT_LIST_DIR}/poynting_probe.cpp)
target_link_libraries(poynting_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  foreach(scenario records portscan port)
    vexo_add_mpi_test(NAME poynting_${scenario}_np${np} NP ${np} TIMEOUT 60
                      OUTPUT_REGEX "poynting_probe ${scenario}: as predicted"
                      COMMAND $<TARGET_FILE:poynting_probe> ${scenario})
  endforeach()
endforeach()
set(poynting_broken_empty "empty Poynting aperture flat")
set(poynting_broken_edge "the x start of Poynting output \"derived\" is 0")
set(poynting_broken_unflat "Error on loading poynting vector")
foreach(broken empty edge unflat)
  vexo_add_mpi_test(NAME poynting_broken_${broken}_np3 NP 3 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                    PASS_REGEX "${poynting_broken_${broken}}"
                    FAIL_REGEX "was accepted|did not end|expected to fail"
                    COMMAND $<TARGET_FILE:poynting_probe> ${broken})
endforeach()
