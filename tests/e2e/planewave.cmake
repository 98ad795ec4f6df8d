# Plane waves and planar sheets, written by planewave_case (examples/) and
# checked by planewave_check.py on the point monitors' records.
#   pw_guide    one-dimensional guide (x faces PEC, y faces PMC, z faces an
#               8-layer CPML), 1 mm cells, Gaussian up to 15 GHz, a z-flat
#               sheet at theta = 0: the unit pulse in the total field (peak
#               within 1 %, 3.3356 ps per mm between two probes within one
#               step), the scattered field 40 dB down
#   pw_angles   the same guide with two incidences, theta = 0 and 180: each
#               group injects on its own side, and the second group's file
#               equals a one-group run at theta = 180 byte for byte
#   sheet_guide a directed Ex sheet (direction 2) in the guide on the plane
#               where two (and four) workers meet: the sheet amplitude
#               forward within 1 %, 30 dB down backward; the point file the
#               same on 1, 2 and 4 workers, the planar excitation records
#               within 1e-5; the same sheet plain radiates 0 dB both ways
#   pw_oblique  theta = 30, phi = 0 in a box with an 8-layer CPML on all
#               faces, the sheet running into the x and y layers, a pulse
#               without a static part up to 15 GHz (20 cells per wavelength):
#               the scattered field 30 dB down, 16.68 ps between two probes
#               10 mm apart along x within 2 %; the same file on 1, 2 and 4
#               workers
#   pw_guide_default, sheet_guide_default  the guide and the directed sheet
#               at the default time step (0.99 / sqrt(3) of a cell's travel),
#               where the half-cell and half-step delays between the E and H
#               components are not whole steps: the same figures
# The other guide runs take a time step of a third of a cell's travel, where
# those delays fall on whole steps.
set(pw_check ${CMAKE_CURRENT_SOURCE_DIR}/planewave_check.py)
set(pw_guide_probes --probe p40 1 1 40 --probe p30 1 1 30 --probe p65 1 1 65 --probe p60 1 1 60
    --probe p70 1 1 70 --probe p35 1 1 35 --courant 0.3333333333 --steps 450)
set(pw_options_pw_guide --planewave 50 0 0 ${pw_guide_probes})
set(pw_options_pw_angles --planewave 50 0 0 --angles 0,180 ${pw_guide_probes})
set(pw_options_pw_back --planewave 50 180 0 ${pw_guide_probes})
set(pw_options_sheet_guide --sheet 50 2 --probe fwd 1 1 70 --probe bwd 1 1 30 --courant 0.3333333333
    --steps 400)
set(pw_options_pw_guide_default --planewave 50 0 0 --probe p40 1 1 40 --probe p30 1 1 30 --probe p65 1 1 65
    --steps 450)
set(pw_options_sheet_guide_default --sheet 50 2 --probe fwd 1 1 70 --probe bwd 1 1 30 --steps 400)
set(pw_options_sheet_plain --sheet 50 0 --probe fwd 1 1 70 --probe bwd 1 1 30 --courant 0.3333333333
    --steps 400)
set(pw_options_pw_oblique --layout box --cells 60 12 32 --planewave 16 30 0 --probe a 35 6 8
    --probe b 25 6 8 --probe sf 30 6 26 --modulated)
set(pw_workers_pw_guide 1)
set(pw_workers_pw_angles 1)
set(pw_workers_pw_back 1)
set(pw_workers_sheet_guide 1 2 4)
set(pw_workers_sheet_plain 1)
set(pw_workers_pw_oblique 1 2 4)
set(pw_workers_pw_guide_default 1)
set(pw_workers_sheet_guide_default 1)
foreach(kind pw_guide pw_angles pw_back sheet_guide sheet_plain pw_oblique pw_guide_default sheet_guide_default)
  foreach(w ${pw_workers_${kind}})
    math(EXPR np "${w} + 1")
    add_test(NAME e2e_${kind}_run_w${w}
             COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/${kind}_w${w} ${w}
                     $<TARGET_FILE:planewave_case> $<TARGET_FILE:VEXO_Solver> ${pw_options_${kind}})
    set_tests_properties(e2e_${kind}_run_w${w} PROPERTIES TIMEOUT 540 PROCESSORS ${np}
                         FIXTURES_SETUP e2e_${kind}_w${w}
                         PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on ${w} worker")
  endforeach()
endforeach()

add_test(NAME e2e_pw_guide_total_field
         COMMAND ${Python3_EXECUTABLE} ${pw_check} tfsf pw_guide_w1/${e2e_point} pw_guide_w1/case.info
                 --tf p40 p30 --sf p65)
set_tests_properties(e2e_pw_guide_total_field PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_pw_guide_w1
                     PASS_REGULAR_EXPRESSION "planewave_check: tfsf passed")
add_test(NAME e2e_pw_angles_first_group
         COMMAND ${Python3_EXECUTABLE} ${pw_check} tfsf pw_angles_w1/${e2e_point} pw_angles_w1/case.info
                 --tf p40 p30 --sf p65)
add_test(NAME e2e_pw_angles_second_group
         COMMAND ${Python3_EXECUTABLE} ${pw_check} tfsf pw_angles_w1/Output/Field_at_Point/field_at_point_0_1.dat
                 pw_angles_w1/case.info --tf p60 p70 --sf p35)
add_test(NAME e2e_pw_angles_second_group_alone
         COMMAND ${CMAKE_COMMAND} -E compare_files pw_angles_w1/Output/Field_at_Point/field_at_point_0_1.dat
                 pw_back_w1/${e2e_point})
set_tests_properties(e2e_pw_angles_first_group e2e_pw_angles_second_group PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED e2e_pw_angles_w1 PASS_REGULAR_EXPRESSION "planewave_check: tfsf passed")
set_tests_properties(e2e_pw_angles_second_group_alone PROPERTIES TIMEOUT 30
                     FIXTURES_REQUIRED "e2e_pw_angles_w1;e2e_pw_back_w1")

add_test(NAME e2e_sheet_guide_one_way
         COMMAND ${Python3_EXECUTABLE} ${pw_check} sheet sheet_guide_w1/${e2e_point} sheet_guide_w1/case.info
                 --forward fwd --backward bwd --direction 2)
add_test(NAME e2e_sheet_plain_both_ways
         COMMAND ${Python3_EXECUTABLE} ${pw_check} sheet sheet_plain_w1/${e2e_point} sheet_plain_w1/case.info
                 --forward fwd --backward bwd --direction 0)
set_tests_properties(e2e_sheet_guide_one_way PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_sheet_guide_w1
                     PASS_REGULAR_EXPRESSION "planewave_check: sheet passed")
set_tests_properties(e2e_sheet_plain_both_ways PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_sheet_plain_w1
                     PASS_REGULAR_EXPRESSION "planewave_check: sheet passed")

add_test(NAME e2e_pw_guide_default_total_field
         COMMAND ${Python3_EXECUTABLE} ${pw_check} tfsf pw_guide_default_w1/${e2e_point} pw_guide_default_w1/case.info
                 --tf p40 p30 --sf p65)
set_tests_properties(e2e_pw_guide_default_total_field PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED e2e_pw_guide_default_w1 PASS_REGULAR_EXPRESSION "planewave_check: tfsf passed")
add_test(NAME e2e_sheet_guide_default_one_way
         COMMAND ${Python3_EXECUTABLE} ${pw_check} sheet sheet_guide_default_w1/${e2e_point}
                 sheet_guide_default_w1/case.info --forward fwd --backward bwd --direction 2)
set_tests_properties(e2e_sheet_guide_default_one_way PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED e2e_sheet_guide_default_w1 PASS_REGULAR_EXPRESSION "planewave_check: sheet passed")

add_test(NAME e2e_pw_oblique_leakage_and_delay
         COMMAND ${Python3_EXECUTABLE} ${pw_check} oblique pw_oblique_w1/${e2e_point} pw_oblique_w1/case.info
                 --tf a b --sf sf --dx 10 --theta 30)
set_tests_properties(e2e_pw_oblique_leakage_and_delay PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_pw_oblique_w1
                     PASS_REGULAR_EXPRESSION "planewave_check: oblique passed")

foreach(kind sheet_guide pw_oblique)
  foreach(w 2 4)
    add_test(NAME e2e_${kind}_same_file_w${w}
             COMMAND ${CMAKE_COMMAND} -E compare_files ${kind}_w1/${e2e_point} ${kind}_w${w}/${e2e_point})
    set_tests_properties(e2e_${kind}_same_file_w${w} PROPERTIES TIMEOUT 30
                         FIXTURES_REQUIRED "e2e_${kind}_w1;e2e_${kind}_w${w}")
  endforeach()
endforeach()
# Process 0's sums of the sheet's reports (field sum and source value per
# half step), whatever the division.
foreach(w 2 4)
  add_test(NAME e2e_sheet_guide_planar_sums_w${w}
           COMMAND ${Python3_EXECUTABLE} ${pw_check} close sheet_guide_w1/Output/Excitation/planar_excitation_0_0.dat
                   sheet_guide_w${w}/Output/Excitation/planar_excitation_0_0.dat --tolerance 1e-5 --stride 2)
  set_tests_properties(e2e_sheet_guide_planar_sums_w${w} PROPERTIES TIMEOUT 30
                       FIXTURES_REQUIRED "e2e_sheet_guide_w1;e2e_sheet_guide_w${w}"
                       PASS_REGULAR_EXPRESSION "planewave_check: close passed")
endforeach()
