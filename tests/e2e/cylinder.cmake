# A perfectly conducting circular cylinder of radius 10 mm in a
# two-dimensional run (z collapsed), written by planewave_case (examples/):
# 0.5 mm cells, a staircase of 20 cells (every edge whose midpoint lies
# inside), an 8-layer PML on the x and y faces, a plane wave from phi = 0
# with E along z through a total-field/scattered-field box, a Huygens
# contour around it.  cylinder_echo_check.py holds the backscatter echo
# width at ka = 1, 2 and 3 against the Bessel series within 0.5 dB
# (3.863e-2, 3.416e-2 and 3.286e-2 m; measured -0.05, +0.09 and +0.23 dB).
# The time step is 0.69 cell / c, below the two-dimensional limit of
# 1 / sqrt(2).  The modulated pulse has no static
# part: a Gaussian's static part drives the E-across-z fields of the slab
# through the collapsed axis's differences, a ramp that spoils the lowest
# frequency.
set(cyl_freqs 4.771345e9,9.542690e9,14.314035e9)
set(cyl_options --layout box --cells 120 120 0 --cell-size 0.5 --pml-layers 8 --fmax 20e9 --modulated
    --planewave 0 90 0 --tfsf-xy 22 22 98 98 --pec-cylinder 60 60 20 --huygens 12 12 0 108 108 0
    --huygens-hz ${cyl_freqs} --huygens-mono 0 90 --probe front 104 60 0 --courant 0.69 --steps 2600)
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

# The same case on two workers split along y (the grid's halves meet on the
# plane through the cylinder's axis, parallel to the incidence): within the
# same limit (measured -0.05, +0.09 and +0.23 dB, as on one worker).
add_test(NAME e2e_cyl2d_run_ysplit_w2
         COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/cyl2d_ysplit_w2 2 $<TARGET_FILE:planewave_case>
                 $<TARGET_FILE:VEXO_Solver> ${cyl_options} --pdivide Y 2)
set_tests_properties(e2e_cyl2d_run_ysplit_w2 PROPERTIES TIMEOUT 600 PROCESSORS 3 FIXTURES_SETUP e2e_cyl2d_ysplit_w2
                     ENVIRONMENT E2E_RUN_LIMIT=300
                     PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on 2 worker")
add_test(NAME e2e_cyl2d_echo_width_ysplit_w2
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/cylinder_echo_check.py cyl2d_ysplit_w2 0.01
                 ${cyl_freqs} 0.5)
set_tests_properties(e2e_cyl2d_echo_width_ysplit_w2 PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_cyl2d_ysplit_w2
                     PASS_REGULAR_EXPRESSION "cylinder_echo_check: passed")

# Two workers split along x (across the incidence), within the same limit
# (measured -0.05, +0.09 and +0.23 dB).
add_test(NAME e2e_cyl2d_run_w2
         COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/cyl2d_w2 2 $<TARGET_FILE:planewave_case>
                 $<TARGET_FILE:VEXO_Solver> ${cyl_options} --pdivide X 2)
set_tests_properties(e2e_cyl2d_run_w2 PROPERTIES TIMEOUT 600 PROCESSORS 3 FIXTURES_SETUP e2e_cyl2d_w2
                     ENVIRONMENT E2E_RUN_LIMIT=300
                     PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on 2 worker")
add_test(NAME e2e_cyl2d_echo_width_w2
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/cylinder_echo_check.py cyl2d_w2 0.01 ${cyl_freqs}
                 0.5)
set_tests_properties(e2e_cyl2d_echo_width_w2 PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_cyl2d_w2
                     PASS_REGULAR_EXPRESSION "cylinder_echo_check: passed")

# Both splits write the one-worker point-monitor file (the far field sums
# the Huygens faces in another order and differs in the last bits).
foreach(split w2 ysplit_w2)
  add_test(NAME e2e_cyl2d_same_file_${split}
           COMMAND ${CMAKE_COMMAND} -E compare_files cyl2d_w1/${e2e_point} cyl2d_${split}/${e2e_point})
  set_tests_properties(e2e_cyl2d_same_file_${split} PROPERTIES TIMEOUT 30
                       FIXTURES_REQUIRED "e2e_cyl2d_w1;e2e_cyl2d_${split}")
endforeach()

# The box in empty space: 70 x 70 cells of 1 mm, the box over the node
# planes 12 .. 58, probes inside it (in) and outside it upstream (up, the
# side the wave comes from), downstream (down) and beside it (side).  On one
# worker the probes outside stay 30 dB below the incident peak (measured
# -60.5, -35.4 and -53.1 dB; 15 cells per wavelength at the top frequency);
# two workers split along x or along y write the same file.  The x split
# shares Hy across the x faces through the collapsed axis's one z edge:
# without that exchange the wave stopped at the shared plane and the probes
# outside saw -3.0, -3.0 and -15.1 dB.
set(cyl_vac_options --layout box --cells 70 70 0 --cell-size 1 --pml-layers 8 --fmax 20e9 --modulated
    --planewave 0 90 0 --tfsf-xy 12 12 58 58 --probe in 35 35 0 --probe up 63 35 0 --probe down 6 35 0
    --probe side 35 63 0 --courant 0.69 --steps 300)
foreach(split w1 xsplit_w2 ysplit_w2)
  if(split STREQUAL "w1")
    set(w 1)
    set(extra "")
  else()
    set(w 2)
    string(SUBSTRING ${split} 0 1 axis)
    string(TOUPPER ${axis} axis)
    set(extra --pdivide ${axis} 2)
  endif()
  add_test(NAME e2e_cyl2d_vacuum_run_${split}
           COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/cyl2d_vacuum_${split} ${w} $<TARGET_FILE:planewave_case>
                   $<TARGET_FILE:VEXO_Solver> ${cyl_vac_options} ${extra})
  math(EXPR procs "${w} + 1")
  set_tests_properties(e2e_cyl2d_vacuum_run_${split} PROPERTIES TIMEOUT 600 PROCESSORS ${procs}
                       FIXTURES_SETUP e2e_cyl2d_vacuum_${split} ENVIRONMENT E2E_RUN_LIMIT=480
                       PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on ${w} worker")
  add_test(NAME e2e_cyl2d_vacuum_leak_${split}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/planewave_check.py leak
                   cyl2d_vacuum_${split}/${e2e_point} cyl2d_vacuum_${split}/case.info
                   --tf in --sf up down side --component 2 --limit -30)
  set_tests_properties(e2e_cyl2d_vacuum_leak_${split} PROPERTIES TIMEOUT 60
                       FIXTURES_REQUIRED e2e_cyl2d_vacuum_${split}
                       PASS_REGULAR_EXPRESSION "planewave_check: leak passed")
  if(NOT split STREQUAL "w1")
    add_test(NAME e2e_cyl2d_vacuum_same_file_${split}
             COMMAND ${CMAKE_COMMAND} -E compare_files cyl2d_vacuum_w1/${e2e_point} cyl2d_vacuum_${split}/${e2e_point})
    set_tests_properties(e2e_cyl2d_vacuum_same_file_${split} PROPERTIES TIMEOUT 30
                         FIXTURES_REQUIRED "e2e_cyl2d_vacuum_w1;e2e_cyl2d_vacuum_${split}")
  endif()
endforeach()
