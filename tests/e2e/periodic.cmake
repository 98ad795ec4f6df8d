# Periodic unit cells (x and y faces periodic, an 8-layer CPML on z),
# written by planewave_case --layout periodic and checked by
# periodic_check.py on the point monitors' records.  The periodic plane
# wave is injected on node plane 45 (40 for the slab cases); the time step
# is the case builder's periodic one, shortened where needed for the
# incident H's half-cell delay to be a whole number of steps (one case keeps
# the builder's step as it is).
#   pbc_<incidence>  an empty cell: every probe of a z plane below the source
#                    records the same signal, the incident tangential field
#                    E0 g(t) within 1 %, delayed by dz cos(theta) / c from
#                    plane to plane; the scattered-field side 40 dB down.
#                    Normal incidence and theta = 30 with phi = 0 and 45,
#                    both polarisations; the last one on 1, 2 and 4
#                    workers (split along x and along y, a worker alone
#                    along a periodic axis), byte-identical files.
#   slab_<incidence> a thick eps_r = 4 slab below node plane 30: the first
#                    echo above the source against the incident pulse
#                    (Fresnel |r| of the tangential field within 0.01);
#                    slab_60_tm_long runs 20 000 steps and must not grow.
set(pbc_check ${CMAKE_CURRENT_SOURCE_DIR}/periodic_check.py)
set(pbc_empty --layout periodic --cells 6 5 60 --probe a1 1 1 30 --probe a2 5 4 30 --probe a3 3 2 30
    --probe b 2 2 20 --probe sf 3 2 52 --courant 0.7 --steps 800)
set(pbc_slab --layout periodic --cells 4 4 70 --slab 0 30 4 --probe r 1 1 55 --courant 0.7)
set(pbc_options_pbc_0 ${pbc_empty} --pbc 45 0 0)
set(pbc_options_pbc_0_te ${pbc_empty} --pbc 45 0 0 --te)
set(pbc_options_pbc_30_0 ${pbc_empty} --pbc 45 30 0)
set(pbc_options_pbc_30_0_te ${pbc_empty} --pbc 45 30 0 --te)
set(pbc_options_pbc_30_45 ${pbc_empty} --pbc 45 30 45)
set(pbc_options_pbc_30_45_te ${pbc_empty} --pbc 45 30 45 --te)
set(pbc_options_pbc_30_0_builder ${pbc_empty} --pbc 45 30 0 --builder-step)
set(pbc_options_slab_0 ${pbc_slab} --pbc 45 0 0 --steps 900)
set(pbc_options_slab_30_tm ${pbc_slab} --pbc 45 30 0 --steps 1400)
set(pbc_options_slab_30_te ${pbc_slab} --pbc 45 30 0 --te --steps 1400)
set(pbc_options_slab_60_tm ${pbc_slab} --pbc 45 60 0 --steps 2000)
set(pbc_options_slab_60_te ${pbc_slab} --pbc 45 60 0 --te --steps 2000)
set(pbc_options_slab_60_tm_long ${pbc_slab} --probe t 2 2 15 --pbc 45 60 0 --steps 20000)
# Subdomain boxes of the worker variants (default: the solver divides).
set(pbc_runs pbc_0:1 pbc_0_te:1 pbc_30_0:1 pbc_30_0_builder:1 pbc_30_0_te:1 pbc_30_45:1 pbc_30_45_te:1
    pbc_30_45_te:2:X pbc_30_45_te:2:Y pbc_30_45_te:4:X pbc_30_45_te:2
    slab_0:1 slab_30_tm:1 slab_30_te:1 slab_60_tm:1 slab_60_te:1 slab_60_tm_long:1)
foreach(run ${pbc_runs})
  string(REPLACE ":" ";" parts ${run})
  list(GET parts 0 kind)
  list(GET parts 1 w)
  list(LENGTH parts n)
  set(divide "")
  set(tag ${kind}_w${w})
  if(n GREATER 2)
    list(GET parts 2 axis)
    set(divide --pdivide ${axis} ${w})
    set(tag ${kind}_w${w}${axis})
  endif()
  math(EXPR np "${w} + 1")
  add_test(NAME e2e_${tag}_run
           COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/${tag} ${w}
                   $<TARGET_FILE:planewave_case> $<TARGET_FILE:VEXO_Solver> ${pbc_options_${kind}} ${divide})
  set_tests_properties(e2e_${tag}_run PROPERTIES TIMEOUT 540 PROCESSORS ${np} FIXTURES_SETUP e2e_${tag}
                       PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on ${w} worker")
endforeach()

foreach(kind pbc_0 pbc_0_te pbc_30_0 pbc_30_0_te pbc_30_45 pbc_30_45_te)
  set(te "")
  if(kind MATCHES "_te$")
    set(te --te)
  endif()
  add_test(NAME e2e_${kind}_incident_field
           COMMAND ${Python3_EXECUTABLE} ${pbc_check} incident ${kind}_w1/${e2e_point} ${kind}_w1/case.info
                   --plane a1 a2 a3 --lower b --sf sf ${te})
  set_tests_properties(e2e_${kind}_incident_field PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_${kind}_w1
                       PASS_REGULAR_EXPRESSION "periodic_check: incident passed")
endforeach()
# The case builder's own periodic step, whose half-cell delay of the
# incident H is no whole number of steps: the injection still stays one-way
# (the scattered-field side 80 dB down; 62 dB with the delay's fraction read
# towards the following sample).
add_test(NAME e2e_pbc_30_0_builder_incident_field
         COMMAND ${Python3_EXECUTABLE} ${pbc_check} incident pbc_30_0_builder_w1/${e2e_point}
                 pbc_30_0_builder_w1/case.info --plane a1 a2 a3 --lower b --sf sf --sf-db 80)
set_tests_properties(e2e_pbc_30_0_builder_incident_field PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED e2e_pbc_30_0_builder_w1 PASS_REGULAR_EXPRESSION "periodic_check: incident passed")
foreach(tag pbc_30_45_te_w2X pbc_30_45_te_w2Y pbc_30_45_te_w4X pbc_30_45_te_w2)
  add_test(NAME e2e_${tag}_same_file
           COMMAND ${CMAKE_COMMAND} -E compare_files pbc_30_45_te_w1/${e2e_point} ${tag}/${e2e_point})
  set_tests_properties(e2e_${tag}_same_file PROPERTIES TIMEOUT 30
                       FIXTURES_REQUIRED "e2e_pbc_30_45_te_w1;e2e_${tag}")
endforeach()

# Fresnel: |r| = 1/3 at normal incidence; at 30 degrees TE 0.382, TM 0.283;
# at 60 degrees TE 0.566, TM 0.052.
set(pbc_echo_rows slab_0:0:0.333 slab_30_tm:0:0.283 slab_30_te:1:0.382 slab_60_tm:0:0.052
    slab_60_te:1:0.566)
foreach(row ${pbc_echo_rows})
  string(REPLACE ":" ";" parts ${row})
  list(GET parts 0 kind)
  list(GET parts 1 component)
  list(GET parts 2 expect)
  set(te "")
  if(kind MATCHES "_te$")
    set(te --te)
  endif()
  add_test(NAME e2e_${kind}_echo
           COMMAND ${Python3_EXECUTABLE} ${pbc_check} echo ${kind}_w1/${e2e_point} ${kind}_w1/case.info
                   --probe r --top 30 --component ${component} --expect ${expect} ${te})
  set_tests_properties(e2e_${kind}_echo PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_${kind}_w1
                       PASS_REGULAR_EXPRESSION "periodic_check: echo passed")
endforeach()
foreach(probe r t)
  add_test(NAME e2e_slab_60_tm_long_bounded_${probe}
           COMMAND ${Python3_EXECUTABLE} ${pbc_check} bounded slab_60_tm_long_w1/${e2e_point}
                   slab_60_tm_long_w1/case.info --probe ${probe} --limit 1e-4 --after 5000)
  set_tests_properties(e2e_slab_60_tm_long_bounded_${probe} PROPERTIES TIMEOUT 60
                       FIXTURES_REQUIRED e2e_slab_60_tm_long_w1
                       PASS_REGULAR_EXPRESSION "periodic_check: bounded passed")
endforeach()

# A voltage source in a periodic case: one warning naming it, the run ends.
add_test(NAME e2e_pbc_voltage_source_warned
         COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/pbc_voltage_w2 2 $<TARGET_FILE:planewave_case>
                 $<TARGET_FILE:VEXO_Solver> --layout periodic --cells 4 4 40 --probe a 1 1 10 --steps 200
                 --pbc 30 0 0 --voltage-source)
set_tests_properties(e2e_pbc_voltage_source_warned PROPERTIES TIMEOUT 300 PROCESSORS 3
                     PASS_REGULAR_EXPRESSION "e2e_run: 200 steps on 2 worker")
add_test(NAME e2e_pbc_voltage_source_warning_text
         COMMAND sh -c "grep -c 'voltage/current source(s) \"v1\" put nothing' pbc_voltage_w2/run.log")
set_tests_properties(e2e_pbc_voltage_source_warning_text PROPERTIES TIMEOUT 30 DEPENDS e2e_pbc_voltage_source_warned
                     PASS_REGULAR_EXPRESSION "^1")

# A dispersive slab in a periodic case: its poles are not stepped; one
# warning says so and the run ends.
add_test(NAME e2e_pbc_dispersive_warned
         COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/pbc_dispersive_w2 2 $<TARGET_FILE:planewave_case>
                 $<TARGET_FILE:VEXO_Solver> --layout periodic --cells 4 4 40 --probe a 1 1 10 --steps 200
                 --pbc 30 0 0 --slab 15 25 4 --slab-dispersive)
set_tests_properties(e2e_pbc_dispersive_warned PROPERTIES TIMEOUT 300 PROCESSORS 3
                     PASS_REGULAR_EXPRESSION "e2e_run: 200 steps on 2 worker")
add_test(NAME e2e_pbc_dispersive_warning_text
         COMMAND sh -c "grep -c 'does not step dispersive materials' pbc_dispersive_w2/run.log")
set_tests_properties(e2e_pbc_dispersive_warning_text PROPERTIES TIMEOUT 30 DEPENDS e2e_pbc_dispersive_warned
                     PASS_REGULAR_EXPRESSION "^1")

# A sheet in a periodic case: kept, one warning naming it, and it puts
# nothing into the grid (the probe file equals that of the same case
# without the sheet).
set(pbc_sheet_base --layout periodic --cells 4 4 40 --probe a 1 1 10 --probe b 2 3 25 --steps 200 --pbc 30 0 0)
set(pbc_sheet_extra_sheet --sheet 20 1)
set(pbc_sheet_extra_nosheet "")
foreach(tag sheet nosheet)
  add_test(NAME e2e_pbc_${tag}_run
           COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/pbc_${tag}_w2 2 $<TARGET_FILE:planewave_case>
                   $<TARGET_FILE:VEXO_Solver> ${pbc_sheet_base} ${pbc_sheet_extra_${tag}})
  set_tests_properties(e2e_pbc_${tag}_run PROPERTIES TIMEOUT 300 PROCESSORS 3 FIXTURES_SETUP e2e_pbc_${tag}
                       PASS_REGULAR_EXPRESSION "e2e_run: 200 steps on 2 worker")
endforeach()
add_test(NAME e2e_pbc_sheet_warning_text
         COMMAND sh -c "grep -c 'planar source(s) \"sheet\" put nothing into the grid' pbc_sheet_w2/run.log")
set_tests_properties(e2e_pbc_sheet_warning_text PROPERTIES TIMEOUT 30 FIXTURES_REQUIRED e2e_pbc_sheet
                     PASS_REGULAR_EXPRESSION "^1")
add_test(NAME e2e_pbc_sheet_puts_nothing
         COMMAND ${CMAKE_COMMAND} -E compare_files pbc_sheet_w2/${e2e_point} pbc_nosheet_w2/${e2e_point})
set_tests_properties(e2e_pbc_sheet_puts_nothing PROPERTIES TIMEOUT 30
                     FIXTURES_REQUIRED "e2e_pbc_sheet;e2e_pbc_nosheet")

# Refused periodic inputs: a message naming the case file and the value,
# a non-zero exit on every process, no hang.
set(pbc_refused_base --layout periodic --cells 4 4 40 --probe a 1 1 10 --steps 50)
set(pbc_refused_opts_grazing --pbc 20 90 0)
set(pbc_refused_text_grazing "theta = 90 degrees")
set(pbc_refused_opts_unpaired --pbc 20 0 0 --unpaired)
set(pbc_refused_text_unpaired "x faces [(]record 48[)] have kinds 6 and 0")
set(pbc_refused_opts_no_wave --pbc 20 0 0 --pbc-off)
set(pbc_refused_text_no_wave "PBC planewave source is not added")
set(pbc_refused_opts_record52 --pbc 20 0 0 --also-planewave)
set(pbc_refused_text_record52 "plane-wave source [(]record 52[)] is enabled")
foreach(what grazing unpaired no_wave record52)
  add_test(NAME e2e_pbc_refused_${what}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_pbc_refused.sh ${CMAKE_CURRENT_BINARY_DIR}/pbc_refused_${what} 2
                   $<TARGET_FILE:planewave_case> $<TARGET_FILE:VEXO_Solver> ${pbc_refused_base}
                   ${pbc_refused_opts_${what}})
  set_tests_properties(e2e_pbc_refused_${what} PROPERTIES TIMEOUT 180 PROCESSORS 3
                       PASS_REGULAR_EXPRESSION "${pbc_refused_text_${what}}.*e2e_pbc_refused: refused on 2 worker")
endforeach()

# Reflection and transmission of the unit cell (record 51), read back from
# the result files by pbc_rt_check.py:
#   rt_slab_<incidence>  an eps_r = 4 slab, 15 mm (node planes 30 .. 45),
#                        against the Airy formula (|R|, |T| within 0.01 at
#                        normal incidence, 0.02 oblique; |R|^2 + |T|^2 = 1
#                        within 0.01), with the file layouts of the run;
#   rt_empty_<incidence> an empty cell: |T| = 1 within 0.01, |R| below
#                        -40 dB;
#   rt_grating           a dielectric bar on a graded x grid, orders
#                        M = N = 1, on 1, 2 and 4 workers along x: every
#                        mode of at least 1 % of the (0, 0) mode agrees
#                        within 1e-5 relative and 1e-3 degrees.
# Transmission is sampled on node plane 20, reflection on plane 65, above
# the source plane 55 (scattered field only).
set(pbc_rt_check ${CMAKE_CURRENT_SOURCE_DIR}/pbc_rt_check.py)
set(pbc_rt_box --rt 20 65 0 0 0 1 1)
set(pbc_rt_slab --layout periodic --cells 2 2 80 --slab 30 45 4 --probe r 1 1 70 --courant 0.7 ${pbc_rt_box})
set(pbc_rt_freqs_0 2.5e9,4.997e9,7.5e9)
set(pbc_rt_freqs_oblique 2.5e9,5e9)
set(pbc_rt_opts_rt_slab_0 ${pbc_rt_slab} --pbc 55 0 0 --freqs ${pbc_rt_freqs_0} --steps 4000)
set(pbc_rt_opts_rt_slab_30_tm ${pbc_rt_slab} --pbc 55 30 0 --freqs ${pbc_rt_freqs_oblique} --steps 4000)
set(pbc_rt_opts_rt_slab_30_te ${pbc_rt_slab} --pbc 55 30 0 --te --freqs ${pbc_rt_freqs_oblique} --steps 4000)
set(pbc_rt_opts_rt_slab_60_tm ${pbc_rt_slab} --pbc 55 60 0 --freqs ${pbc_rt_freqs_oblique} --steps 7000)
set(pbc_rt_opts_rt_slab_60_te ${pbc_rt_slab} --pbc 55 60 0 --te --freqs ${pbc_rt_freqs_oblique} --steps 7000)
set(pbc_rt_empty --layout periodic --cells 2 2 80 --probe r 1 1 70 --courant 0.7 ${pbc_rt_box}
    --freqs ${pbc_rt_freqs_oblique},7.5e9 --steps 2500)
set(pbc_rt_opts_rt_empty_0 ${pbc_rt_empty} --pbc 55 0 0)
set(pbc_rt_opts_rt_empty_0_te ${pbc_rt_empty} --pbc 55 0 0 --te)
set(pbc_rt_opts_rt_empty_30 ${pbc_rt_empty} --pbc 55 30 0)
set(pbc_rt_opts_rt_empty_30_te ${pbc_rt_empty} --pbc 55 30 0 --te)
set(pbc_rt_freqs_grating 11e9,12e9,13e9,14e9)
set(pbc_rt_opts_rt_grating --layout periodic --cells 20 2 80 --graded-x --bar 5 12 30 36 4 --probe r 1 1 70
    --courant 0.5 --pbc 55 0 0 --rt 20 65 1 1 0 1 1 --freqs ${pbc_rt_freqs_grating} --steps 600)
foreach(run rt_slab_0:1 rt_slab_30_tm:1 rt_slab_30_te:1 rt_slab_60_tm:1 rt_slab_60_te:1 rt_empty_0:1
            rt_empty_0_te:1 rt_empty_30:1 rt_empty_30_te:1 rt_grating:1 rt_grating:2:X rt_grating:4:X)
  string(REPLACE ":" ";" parts ${run})
  list(GET parts 0 kind)
  list(GET parts 1 w)
  list(LENGTH parts n)
  set(divide "")
  set(tag ${kind}_w${w})
  if(n GREATER 2)
    list(GET parts 2 axis)
    set(divide --pdivide ${axis} ${w})
    set(tag ${kind}_w${w}${axis})
  endif()
  math(EXPR np "${w} + 1")
  add_test(NAME e2e_${tag}_run
           COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/${tag} ${w}
                   $<TARGET_FILE:planewave_case> $<TARGET_FILE:VEXO_Solver> ${pbc_rt_opts_${kind}} ${divide})
  # Nine modes on two planes: 90 collective calls a step, slow on a loaded
  # machine with more processes than cores.
  set_tests_properties(e2e_${tag}_run PROPERTIES TIMEOUT 900 PROCESSORS ${np} FIXTURES_SETUP e2e_${tag}
                       ENVIRONMENT E2E_RUN_LIMIT=840
                       PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on ${w} worker")
endforeach()
foreach(row rt_slab_0:0:0.01 rt_slab_30_tm:30:0.02 rt_slab_30_te:30:0.02 rt_slab_60_tm:60:0.02 rt_slab_60_te:60:0.02)
  string(REPLACE ":" ";" parts ${row})
  list(GET parts 0 kind)
  list(GET parts 1 theta)
  list(GET parts 2 tolerance)
  set(te "")
  if(kind MATCHES "_te$")
    set(te --te)
  endif()
  set(freqs ${pbc_rt_freqs_oblique})
  if(kind STREQUAL rt_slab_0)
    set(freqs ${pbc_rt_freqs_0})
  endif()
  add_test(NAME e2e_${kind}_airy
           COMMAND ${Python3_EXECUTABLE} ${pbc_rt_check} slab ${kind}_w1 --eps 4 --thickness 0.015 --theta ${theta}
                   --tolerance ${tolerance} --freqs ${freqs} ${te})
  set_tests_properties(e2e_${kind}_airy PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_${kind}_w1
                       PASS_REGULAR_EXPRESSION "pbc_rt_check: slab passed")
endforeach()
add_test(NAME e2e_rt_slab_0_files
         COMMAND ${Python3_EXECUTABLE} ${pbc_rt_check} files rt_slab_0_w1 --modes 1 --planes 2 --freqs ${pbc_rt_freqs_0})
set_tests_properties(e2e_rt_slab_0_files PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_rt_slab_0_w1
                     PASS_REGULAR_EXPRESSION "pbc_rt_check: files passed")
add_test(NAME e2e_rt_grating_files
         COMMAND ${Python3_EXECUTABLE} ${pbc_rt_check} files rt_grating_w1 --modes 9 --planes 2
                 --freqs ${pbc_rt_freqs_grating})
set_tests_properties(e2e_rt_grating_files PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_rt_grating_w1
                     PASS_REGULAR_EXPRESSION "pbc_rt_check: files passed")
foreach(kind rt_empty_0 rt_empty_0_te rt_empty_30 rt_empty_30_te)
  set(te "")
  if(kind MATCHES "_te$")
    set(te --te)
  endif()
  add_test(NAME e2e_${kind}_clear
           COMMAND ${Python3_EXECUTABLE} ${pbc_rt_check} empty ${kind}_w1 --freqs ${pbc_rt_freqs_oblique},7.5e9 ${te})
  set_tests_properties(e2e_${kind}_clear PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_${kind}_w1
                       PASS_REGULAR_EXPRESSION "pbc_rt_check: empty passed")
endforeach()
foreach(tag rt_grating_w2X rt_grating_w4X)
  add_test(NAME e2e_${tag}_same_modes
           COMMAND ${Python3_EXECUTABLE} ${pbc_rt_check} same rt_grating_w1 ${tag} --modes 9 --planes 2
                   --freqs ${pbc_rt_freqs_grating})
  set_tests_properties(e2e_${tag}_same_modes PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED "e2e_rt_grating_w1;e2e_${tag}"
                       PASS_REGULAR_EXPRESSION "pbc_rt_check: same passed")
endforeach()

# Periodic x with a PML on y (the periodic planes' slots count the layer
# cells of y): a wave arriving at theta = 30 in the x-z plane does not vary
# along y, so the point file equals that of the same cell periodic along y
# too, byte for byte, on one worker and on two split along y or along x.
set(pbc_ypml --layout periodic --pml-layers 4 --cells 6 10 60 --probe a1 1 5 30 --probe a2 5 5 30 --probe b 2 5 20
    --courant 0.7 --steps 1000 --pbc 45 30 0)
foreach(run "ypml_ref:1:" "ypml:1:--y-cpml" "ypml_w2Y:2:--y-cpml;--pdivide;Y;2" "ypml_w2X:2:--y-cpml;--pdivide;X;2")
  string(REPLACE ":" ";" parts "${run}")
  list(GET parts 0 tag)
  list(GET parts 1 w)
  list(LENGTH parts n)
  set(extra "")
  if(n GREATER 2)
    list(SUBLIST parts 2 -1 extra)
  endif()
  math(EXPR np "${w} + 1")
  add_test(NAME e2e_pbc_${tag}_run
           COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/pbc_${tag} ${w}
                   $<TARGET_FILE:planewave_case> $<TARGET_FILE:VEXO_Solver> ${pbc_ypml} ${extra})
  set_tests_properties(e2e_pbc_${tag}_run PROPERTIES TIMEOUT 540 PROCESSORS ${np} FIXTURES_SETUP e2e_pbc_${tag}
                       PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on ${w} worker")
endforeach()
foreach(tag ypml ypml_w2Y ypml_w2X)
  add_test(NAME e2e_pbc_${tag}_same_file
           COMMAND ${CMAKE_COMMAND} -E compare_files pbc_ypml_ref/${e2e_point} pbc_${tag}/${e2e_point})
  set_tests_properties(e2e_pbc_${tag}_same_file PROPERTIES TIMEOUT 30
                       FIXTURES_REQUIRED "e2e_pbc_ypml_ref;e2e_pbc_${tag}")
endforeach()

# The reflection/transmission planes of a scene that leaves their positions
# to the case builder (e2e_pbc_planes.sh): through caseforge and the solver
# its R/T file equals that of the scene giving the positions the placement
# takes, and the slab's |R| and |T| follow the Airy formula.
add_test(NAME e2e_pbc_planes_placed_by_builder
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_pbc_planes.sh ${CMAKE_CURRENT_BINARY_DIR}/pbc_planes
                 $<TARGET_FILE:caseforge> $<TARGET_FILE:VEXO_Solver> ${pbc_rt_check})
set_tests_properties(e2e_pbc_planes_placed_by_builder PROPERTIES TIMEOUT 300 PROCESSORS 2
                     PASS_REGULAR_EXPRESSION "e2e_pbc_planes: the planes left to the builder give the R/T")

# A lossy magnetic slab on a cell large enough for the periodic field steps
# to share their planes among several threads: the point monitors' file of
# a run on one thread and of a run on every thread are the same, byte for
# byte (the steps' rows written by whichever thread, and their blocks of
# four beside the cells after them, give the one result).
set(pbc_threads_options --layout periodic --cells 26 21 43 --slab 0 20 4 --slab-sigma 0.5 --slab-mu 2
    --probe r 3 2 40 --probe s 13 9 12 --probe t 25 20 30 --pbc 35 60 20 --courant 0.7 --steps 150)
foreach(threads one all)
  add_test(NAME e2e_pbc_threads_${threads}_run
           COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/pbc_threads_${threads} 1
                   $<TARGET_FILE:planewave_case> $<TARGET_FILE:VEXO_Solver> ${pbc_threads_options})
  set_tests_properties(e2e_pbc_threads_${threads}_run PROPERTIES TIMEOUT 540 PROCESSORS 2
                       FIXTURES_SETUP e2e_pbc_threads_${threads}
                       PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on 1 worker")
endforeach()
set_tests_properties(e2e_pbc_threads_one_run PROPERTIES ENVIRONMENT OMP_NUM_THREADS=1)
add_test(NAME e2e_pbc_threads_same_file
         COMMAND ${CMAKE_COMMAND} -E compare_files pbc_threads_one/${e2e_point} pbc_threads_all/${e2e_point})
set_tests_properties(e2e_pbc_threads_same_file PROPERTIES TIMEOUT 30
                     FIXTURES_REQUIRED "e2e_pbc_threads_one;e2e_pbc_threads_all")
