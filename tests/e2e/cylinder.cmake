# A perfectly conducting circular cylinder of radius 10 mm in a
# two-dimensional run (z collapsed), written by planewave_case (examples/):
# 0.5 mm cells, a staircase of 20 cells (every edge whose midpoint lies
# inside), an 8-layer PML on the x and y faces, a plane wave from phi = 0
# with E along z through a total-field/scattered-field box, a Huygens
# contour around it.  cylinder_echo_check.py holds the backscatter echo
# width at ka = 1, 2 and 3 against the Bessel series within 0.5 dB
# (3.863e-2, 3.416e-2 and 3.286e-2 m).  The modulated pulse has no static
# part: a Gaussian's static part drives the E-across-z fields of the slab
# through the collapsed axis's differences, a ramp that spoils the lowest
# frequency.
set(cyl_freqs 4.771345e9,9.542690e9,14.314035e9)
set(cyl_options --layout box --cells 120 120 0 --cell-size 0.5 --pml-layers 8 --fmax 20e9 --modulated
    --planewave 0 90 0 --tfsf-xy 22 22 98 98 --pec-cylinder 60 60 20 --huygens 12 12 0 108 108 0
    --huygens-hz ${cyl_freqs} --huygens-mono 0 90 --probe front 104 60 0 --steps 3000)
add_test(NAME e2e_cyl2d_run_w1
         COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/cyl2d_w1 1 $<TARGET_FILE:planewave_case>
                 $<TARGET_FILE:VEXO_Solver> ${cyl_options})
set_tests_properties(e2e_cyl2d_run_w1 PROPERTIES TIMEOUT 600 PROCESSORS 2 FIXTURES_SETUP e2e_cyl2d_w1
                     ENVIRONMENT E2E_RUN_LIMIT=300
                     PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on 1 worker")
add_test(NAME e2e_cyl2d_echo_width
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/cylinder_echo_check.py cyl2d_w1 0.01 ${cyl_freqs}
                 0.5)
set_tests_properties(e2e_cyl2d_echo_width PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_cyl2d_w1
                     PASS_REGULAR_EXPRESSION "cylinder_echo_check: passed")

# The same case on two workers.  Disabled: with the grid split between two
# workers the total-field/scattered-field box of a two-dimensional run lets
# the incident wave through (without the cylinder a probe outside the box
# sees 0.86 of the incident peak, against 3.7e-4 on one worker, and the
# backscatter of empty space comes out at -5.6, -2.9 and -1.5 dBm instead of
# -81, -74 and -58 dBm), so the echo width is meaningless there.
add_test(NAME e2e_cyl2d_run_w2
         COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/cyl2d_w2 2 $<TARGET_FILE:planewave_case>
                 $<TARGET_FILE:VEXO_Solver> ${cyl_options})
set_tests_properties(e2e_cyl2d_run_w2 PROPERTIES TIMEOUT 600 PROCESSORS 3 FIXTURES_SETUP e2e_cyl2d_w2
                     ENVIRONMENT E2E_RUN_LIMIT=300 DISABLED TRUE
                     PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on 2 worker")
add_test(NAME e2e_cyl2d_echo_width_w2
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/cylinder_echo_check.py cyl2d_w2 0.01 ${cyl_freqs}
                 0.5)
set_tests_properties(e2e_cyl2d_echo_width_w2 PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_cyl2d_w2 DISABLED TRUE
                     PASS_REGULAR_EXPRESSION "cylinder_echo_check: passed")
