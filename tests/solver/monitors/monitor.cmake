# Point and line monitor records, point monitor results and the slice
# transfer under MPI, with 1, 2 and 4 workers; the collective traces of all
# processes must agree.
add_executable(monitor_probe ${CMAKE_CURRENT_LIST_DIR}/monitor_probe.cpp)
target_link_libraries(monitor_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  foreach(scenario records points slices)
    vexo_add_mpi_test(NAME monitor_${scenario}_np${np} NP ${np} TIMEOUT 60
                      OUTPUT_REGEX "monitor_probe ${scenario}: as predicted"
                      COMMAND $<TARGET_FILE:monitor_probe> ${scenario})
  endforeach()
endforeach()

# A closed cavity rung by an initial field or by a voltage source pulse: the
# point monitor's spectrum against the discrete-dispersion resonances, on 1,
# 2 and 4 workers; the three runs of each way must write the same result
# file byte for byte.
add_executable(monitor_cavity ${CMAKE_CURRENT_LIST_DIR}/monitor_cavity.cpp)
target_link_libraries(monitor_cavity PRIVATE vexo_solver vexo_warnings)
foreach(way field source)
  foreach(np 2 3 5)
    math(EXPR workers "${np} - 1")
    vexo_add_mpi_test(NAME monitor_cavity_${way}_w${workers} NP ${np} TIMEOUT 300
                      OUTPUT_REGEX "monitor_cavity .${way}. with ${workers} workers: resonances as predicted"
                      COMMAND $<TARGET_FILE:monitor_cavity> ${way})
    set_tests_properties(monitor_cavity_${way}_w${workers} PROPERTIES FIXTURES_SETUP monitor_cavity_${way}_files)
  endforeach()
  foreach(workers 2 4)
    add_test(NAME monitor_cavity_${way}_same_file_w${workers}
             COMMAND ${CMAKE_COMMAND} -E compare_files
                     monitor_cavity_out_${way}_1/Field_at_Point/field_at_point_0_0.dat
                     monitor_cavity_out_${way}_${workers}/Field_at_Point/field_at_point_0_0.dat)
    set_tests_properties(monitor_cavity_${way}_same_file_w${workers} PROPERTIES FIXTURES_REQUIRED monitor_cavity_${way}_files)
  endforeach()
endforeach()

# Time- and frequency-domain line monitors with synthetic fields on 1, 2 and
# 4 workers: predicted files, index against files, resume positioning; the
# three runs must write the same files byte for byte.
add_executable(line_probe ${CMAKE_CURRENT_LIST_DIR}/line_probe.cpp)
target_link_libraries(line_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  math(EXPR workers "${np} - 1")
  vexo_add_mpi_test(NAME line_probe_np${np} NP ${np} TIMEOUT 60
                    OUTPUT_REGEX "line_probe: as predicted"
                    COMMAND $<TARGET_FILE:line_probe>)
  set_tests_properties(line_probe_np${np} PROPERTIES FIXTURES_SETUP line_probe_files)
endforeach()
foreach(workers 2 4)
  foreach(file Field_on_Line_Time/field_on_line0.dat Field_on_Line_Time/field_on_line1.dat
               Field_on_Line_Time/field_on_line2.dat Field_on_Line_Time/field_on_line3.dat
               Field_on_Line_Freq/Field_on_Line_Freq0.dat Field_on_Line_Freq/Field_on_Line_Freq1.dat
               Field_on_Line_Freq/Field_on_Line_Freq2.dat)
    string(REGEX REPLACE "[/.]" "_" id ${file})
    add_test(NAME line_probe_same_${id}_w${workers}
             COMMAND ${CMAKE_COMMAND} -E compare_files line_probe_out_1/${file} line_probe_out_${workers}/${file})
    set_tests_properties(line_probe_same_${id}_w${workers} PROPERTIES FIXTURES_REQUIRED line_probe_files)
  endforeach()
endforeach()

# Time-domain plane monitors stopped after a saved step and resumed on 1, 2
# and 4 workers: the files and the ranges equal those of a run without a
# stop.
add_executable(plane_time_probe ${CMAKE_CURRENT_LIST_DIR}/plane_time_probe.cpp)
target_link_libraries(plane_time_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)
foreach(np 2 3 5)
  vexo_add_mpi_test(NAME plane_time_probe_np${np} NP ${np} TIMEOUT 60
                    OUTPUT_REGEX "plane_time_probe: resume as uninterrupted"
                    COMMAND $<TARGET_FILE:plane_time_probe>)
endforeach()
