# Case-file tests.  The probe writes a case on process 0, reads and
# broadcasts it, receives it on the workers and compares every process's
# values with a table of predictions.

add_executable(case_probe ${CMAKE_CURRENT_LIST_DIR}/case_probe.cpp)
target_link_libraries(case_probe PRIVATE vexo_solver vexo_case_writer vexo_warnings)

# Names on the wire: each arrives terminated, cut to kNameBytes - 1
# characters, on every worker.
add_executable(case_values_probe ${CMAKE_CURRENT_LIST_DIR}/case_values_probe.cpp)
target_link_libraries(case_values_probe PRIVATE vexo_solver vexo_warnings)
vexo_add_mpi_test(NAME case_values_names_np3 NP 3 TIMEOUT 30
                  OUTPUT_REGEX "rank 2: every name arrived terminated"
                  COMMAND $<TARGET_FILE:case_values_probe>)

# Cases that must reach every process as predicted, under 3 and 5 processes
# (2 and 4 workers); the collective traces of all processes must agree.
foreach(np 3 5)
  foreach(scenario uniform uniform_32first graded flat2d flat2d_metres decompose
                   farfield farfield_cross farfield_each farfield_plain)
    vexo_add_mpi_test(NAME case_receive_${scenario}_np${np} NP ${np} TIMEOUT 60
                      COMMAND $<TARGET_FILE:case_probe> ${scenario})
  endforeach()
  # Boxes with a gap: a warning, then the computed division.
  vexo_add_mpi_test(NAME case_receive_badtiling_np${np} NP ${np} TIMEOUT 60
                    PASS_REGEX "do not tile"
                    FAIL_REGEX "run_mpi: exit status [1-9]|did not end|MISMATCH"
                    COMMAND $<TARGET_FILE:case_probe> badtiling)
endforeach()

# A division of fewer boxes than workers: the surplus processes leave
# quietly after the communicator is rebuilt, the others go on.
foreach(np 3 5)
  vexo_add_mpi_test(NAME case_receive_surplus_np${np} NP ${np} TIMEOUT 60
                    PASS_REGEX "rank 1: surplus, 1 workers: all values as predicted"
                    FAIL_REGEX "run_mpi: exit status [1-9]|did not end|MISMATCH"
                    COMMAND $<TARGET_FILE:case_probe> surplus)
endforeach()

# Broken case files: every process stops with a non-zero status within the
# timeout, and process 0 names the fault.
set(case_broken_unknown_code "unknown record code 99 at byte offset")
set(case_broken_subgrid_early "the record comes before record 94 \\(electric materials\\), which it needs \\(record 224, sub-grid")
set(case_broken_terminator_early "the record comes before record 94 \\(electric materials\\), which it needs \\(record 116, ")
set(case_broken_truncated_end "ends at byte offset [0-9]+ before the end-of-case record")
set(case_broken_truncated_record "record 48 \\(boundary faces\\) at byte offset [0-9]+ runs past the end")
set(case_broken_old_version "The PCF file version\\(V.100\\) is too old")
set(case_broken_next_version "the PCF file version \\(V.102\\) is newer than this solver's \\(V.101\\)")
set(case_broken_future_version "the PCF file version \\(V.999\\) is newer than this solver's \\(V.101\\)")
set(case_broken_face_kind "the kind 7 of face x\\+ is out of range")
set(case_broken_zero_width "the width of cell 1 along y is 0, not a positive finite number \\(record 66, ")
set(case_broken_huge_count "the sample count 100000000 exceeds")
set(case_broken_negative_count "the frequency count -5 is out of range")
set(case_broken_box_count "the box count 1000 exceeds")
set(case_broken_grid_before_division "comes before record 32")
set(case_broken_missing_file "VEXO Solver cannot open input project file")
set(case_broken_after_end "3 bytes follow the last record \\(record 240")
set(case_broken_pml_no_layers "face y- is a PML of 0 layers \\(record 48")
set(case_broken_pml_variant "the PML variant 7 is unknown \\(0 or 1\\)")
set(case_broken_cut_step_zero "the theta step of the phi cuts is 0, not a positive finite number \\(record 50")
foreach(broken unknown_code subgrid_early terminator_early truncated_end truncated_record old_version next_version
        future_version face_kind
        zero_width huge_count negative_count box_count grid_before_division missing_file after_end
        pml_no_layers pml_variant cut_step_zero)
  vexo_add_mpi_test(NAME case_broken_${broken}_np3 NP 3 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                    PASS_REGEX "${case_broken_${broken}}"
                    FAIL_REGEX "was accepted|did not end|expected to fail"
                    COMMAND $<TARGET_FILE:case_probe> ${broken})
endforeach()
foreach(broken subgrid_early truncated_record)
  vexo_add_mpi_test(NAME case_broken_${broken}_np5 NP 5 TIMEOUT 60 EXPECT_FAIL NO_TRACE
                    PASS_REGEX "${case_broken_${broken}}"
                    FAIL_REGEX "was accepted|did not end|expected to fail"
                    COMMAND $<TARGET_FILE:case_probe> ${broken})
endforeach()

# A case whose memory estimate exceeds every host's memory stops at the
# Huygens-box record, on every process together (the traces agree).
foreach(np 3 5)
  vexo_add_mpi_test(NAME case_memory_short_np${np} NP ${np} TIMEOUT 90 EXPECT_FAIL
                    PASS_REGEX "There is not enough memory to run VEXO Solver"
                    FAIL_REGEX "was accepted|did not end|expected to fail"
                    COMMAND $<TARGET_FILE:case_probe> memory_short)
endforeach()

# Damaged case values: case_damage writes a small valid case of a reader
# family and damages one field per row (NaN, infinity, 0, negative, the
# field's maximum, a value past its bound, or the row's own bytes); the
# runner runs the solver on each under mpirun with a timeout and the trace
# check, and expects the refusal line naming the file, the field, the
# value, the record and its offset, a non-zero exit and no result claiming
# success.  The valid case of each family must run first.
add_executable(case_damage ${CMAKE_CURRENT_LIST_DIR}/case_damage.cpp)
target_link_libraries(case_damage PRIVATE vexo_case_writer vexo_warnings)
if(TARGET VEXO_Solver)
  foreach(family frame materials excitation monitors circuit farfield)
    add_test(NAME case_damage_${family}_np3
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/case_damage_run.sh table ${family}
                     $<TARGET_FILE:case_damage> $<TARGET_FILE:VEXO_Solver>
                     ${CMAKE_CURRENT_BINARY_DIR}/damage_${family})
    # One thread per worker: the grids have 216 cells.
    set_tests_properties(case_damage_${family}_np3 PROPERTIES TIMEOUT 300 PROCESSORS 3
                         ENVIRONMENT OMP_NUM_THREADS=1
                         PASS_REGULAR_EXPRESSION "case_damage_run: [0-9]+ rows refused as expected"
                         FAIL_REGULAR_EXPRESSION "case_damage_run: FAIL")
  endforeach()
  # Mutated cases: bit flips, truncations, and 4-byte fields of the valid
  # cases of five families set to NaN, infinity, huge, denormal, negative or
  # out-of-range integers, with a fixed seed.  Every run must be refused on
  # a line naming the case file or complete with finite results; a hang, a
  # crash, a refused run whose results claim success, or a non-finite result
  # fails.  More mutations by hand: case_fuzz.py ... --count 300 --seed S.
  add_test(NAME case_fuzz_np2
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/case_fuzz.py
                   $<TARGET_FILE:case_damage> $<TARGET_FILE:VEXO_Solver>
                   ${CMAKE_CURRENT_BINARY_DIR}/case_fuzz --count 40 --seed 1 --timeout 60)
  set_tests_properties(case_fuzz_np2 PROPERTIES TIMEOUT 300 PROCESSORS 2
                       ENVIRONMENT OMP_NUM_THREADS=1
                       PASS_REGULAR_EXPRESSION "case_fuzz: PASS"
                       FAIL_REGULAR_EXPRESSION "case_fuzz: FAIL")
  # The time step against the grid's stability limit: a case at 0.99 times
  # the limit runs 10000 steps (a two-dimensional one, whose limit leaves
  # the flat axis out, 2000) and its point
  # monitor stays bounded; 1.2 times the limit runs with -f 0.3 (the
  # conformal reduction comes first); 1.01 times the limit is refused (in
  # the frame table).
  add_test(NAME case_stability_np3
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/case_damage_run.sh stability -
                   $<TARGET_FILE:case_damage> $<TARGET_FILE:VEXO_Solver>
                   ${CMAKE_CURRENT_BINARY_DIR}/damage_stability)
  set_tests_properties(case_stability_np3 PROPERTIES TIMEOUT 600 PROCESSORS 3
                       ENVIRONMENT OMP_NUM_THREADS=1
                       PASS_REGULAR_EXPRESSION "case_damage_run: stable runs bounded"
                       FAIL_REGULAR_EXPRESSION "case_damage_run: FAIL")
  # An unstable dispersive pole within every range (its permittivity does
  # not include it) is refused before the time loop, for a long run, a short
  # one and a pole of small susceptibility; the same case with a stable pole
  # runs.
  add_test(NAME case_watchdog_np3
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/case_damage_run.sh watchdog -
                   $<TARGET_FILE:case_damage> $<TARGET_FILE:VEXO_Solver>
                   ${CMAKE_CURRENT_BINARY_DIR}/damage_watchdog)
  set_tests_properties(case_watchdog_np3 PROPERTIES TIMEOUT 300 PROCESSORS 3
                       ENVIRONMENT OMP_NUM_THREADS=1
                       PASS_REGULAR_EXPRESSION "case_damage_run: divergence stopped"
                       FAIL_REGULAR_EXPRESSION "case_damage_run: FAIL")
endif()
