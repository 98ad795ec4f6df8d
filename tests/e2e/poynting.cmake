# Poynting boxes (poynting_check reads the files and the case description).
add_executable(poynting_check ${CMAKE_CURRENT_SOURCE_DIR}/poynting_check.cpp)
target_link_libraries(poynting_check PRIVATE vexo_warnings)

# Divergence theorem in the open box (PML on every face), on two workers:
# two closed boxes around the source, (2..8)^3 and (1..19, 1..23, 1..27),
# and one beside it, (10..18, 10..20, 10..24), all six faces, in both
# domains (every step recorded).
add_test(NAME e2e_poynting_divergence_run_w2
         COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/poynting_div_w2 2
                 $<TARGET_FILE:cavity_case> $<TARGET_FILE:VEXO_Solver> --faces cpml
                 --poynting 2,8,2,8,2,8 --poynting-domain both
                 --poynting 1,19,1,23,1,27 --poynting-domain both
                 --poynting 10,18,10,20,10,24 --poynting-domain both)
set_tests_properties(e2e_poynting_divergence_run_w2 PROPERTIES TIMEOUT 540 PROCESSORS 3
                     FIXTURES_SETUP e2e_poynting_div
                     PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on 2 worker")
add_test(NAME e2e_poynting_divergence COMMAND $<TARGET_FILE:poynting_check> divergence poynting_div_w2)
add_test(NAME e2e_poynting_divergence_index COMMAND $<TARGET_FILE:poynting_check> index poynting_div_w2)
set_tests_properties(e2e_poynting_divergence e2e_poynting_divergence_index PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED e2e_poynting_div)

# Decomposition, in the closed box on 1, 2 and 4 workers, two frequencies:
#   poynting0  faces on the planes x 10, y 12, z 7 and z 14, both domains
#   poynting1  across them (3..17, 4..20, 10..25), both domains
#   poynting2  flat at x = 6, xmin only on 3 x 4 cells (y 5..8, z 3..7),
#              frequency domain: the layout of the aperture and main files
# The files agree on every worker count: apertures byte for byte, totals
# within 1e-6.
set(e2e_options_poynting --steps 300 --poynting-band 0.5 1.5 2
    --poynting 5,10,6,12,7,14 --poynting-domain both --poynting-window -1 -1 5
    --poynting 3,17,4,20,10,25 --poynting-domain both --poynting-window 3 250 7
    --poynting 6,6,5,8,3,7 --poynting-faces 1)
foreach(w 1 2 4)
  math(EXPR np "${w} + 1")
  add_test(NAME e2e_poynting_run_w${w}
           COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/poynting_w${w} ${w}
                   $<TARGET_FILE:cavity_case> $<TARGET_FILE:VEXO_Solver> ${e2e_options_poynting})
  set_tests_properties(e2e_poynting_run_w${w} PROPERTIES TIMEOUT 540 PROCESSORS ${np}
                       FIXTURES_SETUP e2e_poynting_w${w}
                       PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on ${w} worker")
  add_test(NAME e2e_poynting_index_w${w} COMMAND $<TARGET_FILE:poynting_check> index poynting_w${w})
  set_tests_properties(e2e_poynting_index_w${w} PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_poynting_w${w})
endforeach()
add_test(NAME e2e_poynting_layout COMMAND $<TARGET_FILE:poynting_check> layout poynting_w2 2 2 3 4)
set_tests_properties(e2e_poynting_layout PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_poynting_w2)
foreach(w 2 4)
  add_test(NAME e2e_poynting_same_w${w} COMMAND $<TARGET_FILE:poynting_check> same poynting_w1 poynting_w${w})
  set_tests_properties(e2e_poynting_same_w${w} PROPERTIES TIMEOUT 60
                       FIXTURES_REQUIRED "e2e_poynting_w1;e2e_poynting_w${w}")
endforeach()
