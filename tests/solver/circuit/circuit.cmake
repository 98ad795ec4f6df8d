# Voltage and current outputs under MPI with 1, 2 and 4 workers: records on
# both sides, path and loop weights over the division, the reduced values
# against closed forms and the bytes of the result files; the collective
# traces of all processes must agree.
add_executable(circuit_probe ${CMAKE_CURRENT_LIST_DIR}/circuit_probe.cpp)
target_link_libraries(circuit_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  math(EXPR workers "${np} - 1")
  vexo_add_mpi_test(NAME circuit_outputs_w${workers} NP ${np} TIMEOUT 60
                    OUTPUT_REGEX "circuit_probe: as predicted"
                    COMMAND $<TARGET_FILE:circuit_probe>)
endforeach()

# A short filament of hard current sources (one-cell loops on three planes)
# driven through the field kernels in the time loop's order; a current probe
# around it on the middle plane must read the current the source applied at
# each step, to 1 % of the peak, on 1 and 2 workers.
add_executable(circuit_source_probe ${CMAKE_CURRENT_LIST_DIR}/circuit_source_probe.cpp)
target_link_libraries(circuit_source_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3)
  math(EXPR workers "${np} - 1")
  vexo_add_mpi_test(NAME circuit_source_current_w${workers} NP ${np} TIMEOUT 60
                    OUTPUT_REGEX "probe current as the source's"
                    COMMAND $<TARGET_FILE:circuit_source_probe>)
endforeach()
