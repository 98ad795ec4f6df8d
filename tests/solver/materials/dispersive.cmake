# Dispersive slabs in a TEM line, run by the solver itself: reflection and
# transmission of each pole model against the transfer-matrix result, the
# same monitor file on 1, 2 and 4 workers (the shared planes cut the slab),
# and a second excitation group that starts from rest.
if(NOT TARGET VEXO_Solver)
  return()
endif()
add_executable(dispersive_slab ${CMAKE_CURRENT_LIST_DIR}/dispersive_slab.cpp)
target_link_libraries(dispersive_slab PRIVATE vexo_case_writer vexo_warnings)

set(dispersive_run ${CMAKE_CURRENT_LIST_DIR}/dispersive_run.sh)
set(dispersive_point Output/Field_at_Point/field_at_point_0_0.dat)
function(dispersive_slab_run name workers model)
  math(EXPR np "${workers} + 1")
  add_test(NAME dispersive_run_${name}
           COMMAND ${dispersive_run} ${CMAKE_CURRENT_BINARY_DIR}/dispersive_${name} ${workers}
                   $<TARGET_FILE:dispersive_slab> $<TARGET_FILE:VEXO_Solver> ${model} ${ARGN})
  set_tests_properties(dispersive_run_${name} PROPERTIES TIMEOUT 540 PROCESSORS ${np}
                       FIXTURES_SETUP dispersive_${name}
                       PASS_REGULAR_EXPRESSION "dispersive_run: ${model} on ${workers} worker")
endfunction()

dispersive_slab_run(vacuum 1 vacuum)
foreach(model debye debye2 drude lorentz lorentz_debye)
  dispersive_slab_run(${model} 1 ${model})
  add_test(NAME dispersive_slab_${model}
           COMMAND $<TARGET_FILE:dispersive_slab> check ${model}
                   dispersive_${model}/${dispersive_point} dispersive_vacuum/${dispersive_point})
  set_tests_properties(dispersive_slab_${model} PROPERTIES TIMEOUT 60
                       FIXTURES_REQUIRED "dispersive_vacuum;dispersive_${model}"
                       PASS_REGULAR_EXPRESSION "dispersive slab ${model}: R and T within tolerance")
endforeach()

# The Debye case on 2 and 4 workers: byte for byte the one-worker file.
foreach(w 2 4)
  dispersive_slab_run(debye_w${w} ${w} debye --workers ${w})
  add_test(NAME dispersive_same_file_w${w}
           COMMAND ${CMAKE_COMMAND} -E compare_files dispersive_debye/${dispersive_point}
                   dispersive_debye_w${w}/${dispersive_point})
  set_tests_properties(dispersive_same_file_w${w} PROPERTIES TIMEOUT 30
                       FIXTURES_REQUIRED "dispersive_debye;dispersive_debye_w${w}")
endforeach()

# Two groups: the second group's file equals a run of its sources alone.
dispersive_slab_run(debye_groups 2 debye --workers 2 --groups)
dispersive_slab_run(debye_second 2 debye --workers 2 --second)
add_test(NAME dispersive_second_group_from_rest
         COMMAND ${CMAKE_COMMAND} -E compare_files dispersive_debye_groups/Output/Field_at_Point/field_at_point_0_1.dat
                 dispersive_debye_second/${dispersive_point})
set_tests_properties(dispersive_second_group_from_rest PROPERTIES TIMEOUT 30
                     FIXTURES_REQUIRED "dispersive_debye_groups;dispersive_debye_second")
