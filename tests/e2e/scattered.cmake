# The scattered-field plane wave, written by planewave_case (examples/) on a
# closed box in the one-dimensional guide (x faces PEC, y faces PMC, z
# faces an 8-layer CPML), and checked by scattered_check.py on the point
# monitors' records.
#   sf_vacuum       nothing but vacuum: the point monitors report the
#                   incident pulse (peak within 1 % of the total-field/
#                   scattered-field run sf_tfsf at the same point, arrival
#                   at the closed form within one step); the same file on 1
#                   and 4 workers
#   sf_tfsf         the same guide driven by a flat total-field/scattered-
#                   field sheet on node plane 30
#   sf_vacuum_scat  the same with scattered-field outputs: every value 0.0,
#                   on 1 and 4 workers
#   sf_slab         an eps_r = 4 slab 10 mm thick filling the cross-section,
#                   scattered-field outputs: the reflection at a probe in
#                   front against the Airy formula within 0.01 (|R| = 0.600
#                   at 3.747 GHz, 0 at 7.495 GHz); 1 and 4 workers
#   sf_lossy        the same slab with 0.2 S/m against the Airy formula of
#                   its complex permittivity
#   sf_drude        a Drude slab (eps_inf 2, plasma frequency 7 GHz,
#                   collision frequency 1 GHz: eps from -22.5 - 24.5j at
#                   1 GHz through 0 near 4.85 GHz to 1.40 - 0.07j at 9 GHz)
#                   against the Airy formula of its eps(w) within 0.02 over
#                   1 .. 9 GHz (|R| from 0.82 down to 0.06); 1 and 2
#                   workers write the same file
# The closed-box runs also hold a time-domain plane monitor normal to z
# through the probe "front" (E and H, every step): at every step its Ex, Ey,
# Ez at that cell equal the point file bit for bit (the total field with the
# incident wave, or the scattered field alone), Et follows from its slices,
# the index ranges agree with the file, and 1 and 4 workers write the same
# file.
set(sf_check ${CMAKE_CURRENT_SOURCE_DIR}/scattered_check.py)
# 650 steps hold the slab's reflections until they have rung down.
set(sf_probes --probe front 1 1 45 --probe p40 1 1 40 --probe p15 1 1 15)
# Two frequency-domain planes of the E group across the guide, 30 cells apart
# (the near one downstream of the slab, the far one upstream).
set(sf_freqs 2e9,5e9,8e9)
set(sf_freq_planes --plane-freq near 0 0 15 4 4 15 1 ${sf_freqs} --plane-freq far 0 0 45 4 4 45 1 ${sf_freqs})
set(sf_common --cells 4 4 60 --planewave 0 0 0 --closed 5 55 ${sf_probes} --plane-time front 0 0 45 4 4 45 0xF
    ${sf_freq_planes} --steps 650)
set(sf_options_sf_vacuum ${sf_common})
set(sf_options_sf_vacuum_scat ${sf_common} --scattered-output)
set(sf_options_sf_slab ${sf_common} --slab 20 30 4 --scattered-output)
set(sf_options_sf_lossy ${sf_common} --slab 20 30 4 --slab-sigma 0.2 --scattered-output)
set(sf_options_sf_slab_total ${sf_common} --slab 20 30 4)
# wp = 2 pi 7 GHz, gamma = 2 pi 1 GHz (rad/s).
set(sf_drude_wp 4.3982297150e10)
set(sf_drude_gamma 6.2831853072e9)
set(sf_options_sf_drude ${sf_common} --slab 20 30 2 --slab-drude 2 ${sf_drude_wp} ${sf_drude_gamma} --scattered-output)
# A slab of relative permittivity and permeability 2 (the magnetic time loop):
# its impedance is that of vacuum.
set(sf_options_sf_magnetic ${sf_common} --slab 20 30 2 --slab-mu 2)
set(sf_options_sf_magnetic_scat ${sf_common} --slab 20 30 2 --slab-mu 2 --scattered-output)
set(sf_options_sf_tfsf --cells 4 4 60 --planewave 30 0 0 ${sf_probes} ${sf_freq_planes} --steps 650)
set(sf_workers_sf_vacuum 1 4)
set(sf_workers_sf_vacuum_scat 1 4)
set(sf_workers_sf_slab 1 4)
set(sf_workers_sf_lossy 1)
set(sf_workers_sf_drude 1 2)
set(sf_workers_sf_slab_total 1)
set(sf_workers_sf_tfsf 1)
set(sf_workers_sf_magnetic 2)
set(sf_workers_sf_magnetic_scat 2)
# A perfectly conducting sphere of radius 10 mm (a staircase of 1 mm cells:
# every edge with both nodes within 10.4 mm of the centre) in a box with an
# 8-layer PML, lit from theta 0 with E along x; a Huygens box around it gives
# the monostatic cross-section and the phi = 0 cut at 5, 10 and 15 GHz.
set(sf_options_sf_sphere --layout box --cells 32 32 32 --pml-layers 8 --fmax 20e9 --planewave 0 0 0 --closed 3 29
    --pec-sphere 16 16 16 10 --huygens 3 3 3 29 29 29 --huygens-hz 5e9,10e9,15e9 --huygens-mono 0 0 --steps 800
    --probe front 16 16 30)
set(sf_workers_sf_sphere 2)
foreach(kind sf_vacuum sf_vacuum_scat sf_slab sf_lossy sf_drude sf_slab_total sf_tfsf sf_sphere sf_magnetic
             sf_magnetic_scat)
  foreach(w ${sf_workers_${kind}})
    math(EXPR np "${w} + 1")
    add_test(NAME e2e_${kind}_run_w${w}
             COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/${kind}_w${w} ${w}
                     $<TARGET_FILE:planewave_case> $<TARGET_FILE:VEXO_Solver> ${sf_options_${kind}})
    set_tests_properties(e2e_${kind}_run_w${w} PROPERTIES TIMEOUT 1500 PROCESSORS ${np}
                         FIXTURES_SETUP e2e_${kind}_w${w}
                         PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on ${w} worker")
  endforeach()
endforeach()

# The matched slab reflects less than -40 dB and delays the transmitted pulse
# by d (n - 1) / c = 33.36 ps.
add_test(NAME e2e_sf_magnetic_slab_matched
         COMMAND ${Python3_EXECUTABLE} ${sf_check} matched sf_magnetic_scat_w2/${e2e_point} sf_vacuum_w1/${e2e_point}
                 sf_magnetic_w2/case.info --probe front --band 1e9 9e9 --below -40
                 --transmitted sf_magnetic_w2/${e2e_point} sf_vacuum_w1/${e2e_point} --behind p15
                 --thickness 0.010 --index 2)
set_tests_properties(e2e_sf_magnetic_slab_matched PROPERTIES TIMEOUT 120
                     FIXTURES_REQUIRED "e2e_sf_magnetic_w2;e2e_sf_magnetic_scat_w2;e2e_sf_vacuum_w1"
                     PASS_REGULAR_EXPRESSION "scattered_check: matched passed")

# The series of the smooth sphere against the staircase (-29.41, -33.48 and
# -36.21 dBsm): within 0.5 dB at 5 and 10 GHz (ka = 1.05 and 2.1), 1 dB at
# 15 GHz; the theta = 0 entry of the cut gives the monostatic value.  The
# staircase gives +0.26, +0.40 and -0.43 dB; the staircase of the nodes
# within 10 mm alone gave -0.12, -0.62 and -2.03 dB.  A 1 mm staircase is
# only that good: the same sphere centred on a cell centre gives +0.16,
# +0.90 and +0.62 dB, on 0.5 mm cells +0.12, +0.22 and -0.20 dB.
add_test(NAME e2e_sf_sphere_rcs
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/sphere_rcs_check.py sf_sphere_w2 0.01
                 5e9,10e9,15e9 0.5,0.5,1.0)
set_tests_properties(e2e_sf_sphere_rcs PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED e2e_sf_sphere_w2
                     PASS_REGULAR_EXPRESSION "sphere_rcs_check: passed")

# The same sphere run again with two threads per worker (OMP_NUM_THREADS):
# every far-field file is the same byte for byte as the first run's.  The
# far field of a run used to depend in its last bits on the workers' team
# sizes (the radiation integral added the threads' shares of the rows), so
# two runs of one case given different CPUs wrote different files.
add_test(NAME e2e_sf_sphere_run_threads2_w2
         COMMAND ${e2e_run} ${CMAKE_CURRENT_BINARY_DIR}/sf_sphere_threads2_w2 2
                 $<TARGET_FILE:planewave_case> $<TARGET_FILE:VEXO_Solver> ${sf_options_sf_sphere})
set_tests_properties(e2e_sf_sphere_run_threads2_w2 PROPERTIES TIMEOUT 1500 PROCESSORS 3
                     ENVIRONMENT OMP_NUM_THREADS=2 FIXTURES_SETUP e2e_sf_sphere_threads2_w2
                     PASS_REGULAR_EXPRESSION "e2e_run: [0-9]+ steps on 2 worker")
set(sf_farfield_files MonoStatic_RCS.dat farfield_2d_phi.dat farfield_2d_dir_gain_rcs_max_phi.dat
    farfield_3d_rcs_max.dat farfield_Power_Incident.dat Original/EField_Phi_2D_0_0.dat)
foreach(file ${sf_farfield_files})
  string(REGEX REPLACE "[/.]" "_" tag ${file})
  add_test(NAME e2e_sf_sphere_same_farfield_threads2_${tag}
           COMMAND ${CMAKE_COMMAND} -E compare_files sf_sphere_w2/Output/FarField_Freq/${file}
                   sf_sphere_threads2_w2/Output/FarField_Freq/${file})
  set_tests_properties(e2e_sf_sphere_same_farfield_threads2_${tag} PROPERTIES TIMEOUT 30
                       FIXTURES_REQUIRED "e2e_sf_sphere_w2;e2e_sf_sphere_threads2_w2")
endforeach()

add_test(NAME e2e_sf_vacuum_reports_the_incident_wave
         COMMAND ${Python3_EXECUTABLE} ${sf_check} incident sf_vacuum_w1/${e2e_point} sf_vacuum_w1/case.info
                 --probe p15 --tfsf sf_tfsf_w1/${e2e_point} sf_tfsf_w1/case.info --tf p15)
set_tests_properties(e2e_sf_vacuum_reports_the_incident_wave PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED "e2e_sf_vacuum_w1;e2e_sf_tfsf_w1"
                     PASS_REGULAR_EXPRESSION "scattered_check: incident passed")
foreach(w 1 4)
  add_test(NAME e2e_sf_vacuum_scattered_outputs_zero_w${w}
           COMMAND ${Python3_EXECUTABLE} ${sf_check} zero sf_vacuum_scat_w${w}/${e2e_point})
  set_tests_properties(e2e_sf_vacuum_scattered_outputs_zero_w${w} PROPERTIES TIMEOUT 60
                       FIXTURES_REQUIRED e2e_sf_vacuum_scat_w${w} PASS_REGULAR_EXPRESSION "scattered_check: zero passed")
endforeach()
add_test(NAME e2e_sf_slab_reflection
         COMMAND ${Python3_EXECUTABLE} ${sf_check} reflection sf_slab_w1/${e2e_point} sf_vacuum_w1/${e2e_point}
                 sf_slab_w1/case.info --probe front --eps 4 --thickness 0.010 --band 1e9 9e9
                 --at 3.747e9 0.600 7.495e9 0.0)
add_test(NAME e2e_sf_lossy_reflection
         COMMAND ${Python3_EXECUTABLE} ${sf_check} reflection sf_lossy_w1/${e2e_point} sf_vacuum_w1/${e2e_point}
                 sf_lossy_w1/case.info --probe front --eps 4 --sigma 0.2 --thickness 0.010 --band 1e9 9e9)
set_tests_properties(e2e_sf_slab_reflection PROPERTIES TIMEOUT 120
                     FIXTURES_REQUIRED "e2e_sf_slab_w1;e2e_sf_vacuum_w1"
                     PASS_REGULAR_EXPRESSION "scattered_check: reflection passed")
set_tests_properties(e2e_sf_lossy_reflection PROPERTIES TIMEOUT 120
                     FIXTURES_REQUIRED "e2e_sf_lossy_w1;e2e_sf_vacuum_w1"
                     PASS_REGULAR_EXPRESSION "scattered_check: reflection passed")
foreach(w ${sf_workers_sf_drude})
  add_test(NAME e2e_sf_drude_reflection_w${w}
           COMMAND ${Python3_EXECUTABLE} ${sf_check} reflection sf_drude_w${w}/${e2e_point} sf_vacuum_w1/${e2e_point}
                   sf_drude_w${w}/case.info --probe front --eps 2 --drude ${sf_drude_wp} ${sf_drude_gamma}
                   --thickness 0.010 --band 1e9 9e9 --tolerance 0.02 --at 1e9 0.818 4.9e9 0.389 7e9 0.063)
  set_tests_properties(e2e_sf_drude_reflection_w${w} PROPERTIES TIMEOUT 120
                       FIXTURES_REQUIRED "e2e_sf_drude_w${w};e2e_sf_vacuum_w1"
                       PASS_REGULAR_EXPRESSION "scattered_check: reflection passed")
endforeach()
add_test(NAME e2e_sf_drude_same_file_w2
         COMMAND ${CMAKE_COMMAND} -E compare_files sf_drude_w1/${e2e_point} sf_drude_w2/${e2e_point})
set_tests_properties(e2e_sf_drude_same_file_w2 PROPERTIES TIMEOUT 30 FIXTURES_REQUIRED "e2e_sf_drude_w1;e2e_sf_drude_w2")
foreach(kind sf_vacuum sf_slab)
  add_test(NAME e2e_${kind}_same_file_w4
           COMMAND ${CMAKE_COMMAND} -E compare_files ${kind}_w1/${e2e_point} ${kind}_w4/${e2e_point})
  set_tests_properties(e2e_${kind}_same_file_w4 PROPERTIES TIMEOUT 30
                       FIXTURES_REQUIRED "e2e_${kind}_w1;e2e_${kind}_w4")
endforeach()

set(sf_plane Output/Field_on_Plane_Time/Field_on_Plane_Time0.dat)
foreach(kind sf_vacuum sf_vacuum_scat sf_slab sf_lossy sf_drude)
  foreach(w ${sf_workers_${kind}})
    # Three probes of three floats per step; "front" comes first.
    add_test(NAME e2e_${kind}_plane_against_point_w${w}
             COMMAND $<TARGET_FILE:plane_time_check> point ${kind}_w${w}/${sf_plane} ${kind}_w${w}/${e2e_point}
                     650 1 4 4 1 1 9 0)
    add_test(NAME e2e_${kind}_plane_index_w${w} COMMAND $<TARGET_FILE:plane_time_check> index ${kind}_w${w})
    set_tests_properties(e2e_${kind}_plane_against_point_w${w} e2e_${kind}_plane_index_w${w} PROPERTIES
                         TIMEOUT 30 FIXTURES_REQUIRED e2e_${kind}_w${w})
  endforeach()
endforeach()
foreach(kind sf_vacuum sf_vacuum_scat sf_slab)
  add_test(NAME e2e_${kind}_same_plane_w4
           COMMAND ${CMAKE_COMMAND} -E compare_files ${kind}_w1/${sf_plane} ${kind}_w4/${sf_plane})
  set_tests_properties(e2e_${kind}_same_plane_w4 PROPERTIES TIMEOUT 30
                       FIXTURES_REQUIRED "e2e_${kind}_w1;e2e_${kind}_w4")
endforeach()

# Frequency-domain planes add the incident spectrum to their E slices and
# reference their phases to the incident wave: in vacuum the near plane's
# |Ex| matches the total-field/scattered-field run's, it is the same over the
# plane, and its phase lags the far plane's by the travel time; with
# scattered-field outputs every magnitude is 0.  1 and 4 workers write the
# same values.
set(sf_freq_file Output/Field_on_Plane_Freq/Field_on_Plane_Freq)
add_test(NAME e2e_sf_vacuum_freq_planes_total
         COMMAND ${Python3_EXECUTABLE} ${sf_check} planefreq sf_vacuum_w1/${sf_freq_file}0.dat
                 sf_vacuum_w1/${sf_freq_file}1.dat sf_tfsf_w1/${sf_freq_file}0.dat sf_vacuum_w1/case.info
                 --freqs ${sf_freqs} --span 30)
set_tests_properties(e2e_sf_vacuum_freq_planes_total PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED "e2e_sf_vacuum_w1;e2e_sf_tfsf_w1"
                     PASS_REGULAR_EXPRESSION "scattered_check: planefreq passed")
foreach(w 1 4)
  foreach(k 0 1)
    add_test(NAME e2e_sf_vacuum_scat_freq_plane${k}_zero_w${w}
             COMMAND ${Python3_EXECUTABLE} ${sf_check} planezero sf_vacuum_scat_w${w}/${sf_freq_file}${k}.dat
                     sf_vacuum_scat_w${w}/case.info --freqs ${sf_freqs})
    set_tests_properties(e2e_sf_vacuum_scat_freq_plane${k}_zero_w${w} PROPERTIES TIMEOUT 60
                         FIXTURES_REQUIRED e2e_sf_vacuum_scat_w${w}
                         PASS_REGULAR_EXPRESSION "scattered_check: planezero passed")
  endforeach()
endforeach()
# The incident spectrum is formed from each worker's own coordinates, whose
# last bits depend on the division: the same values within 1e-5.
foreach(kind sf_vacuum sf_slab)
  foreach(k 0 1)
    add_test(NAME e2e_${kind}_same_freq_plane${k}_w4
             COMMAND ${Python3_EXECUTABLE} ${sf_check} planesame ${kind}_w1/${sf_freq_file}${k}.dat
                     ${kind}_w4/${sf_freq_file}${k}.dat)
    set_tests_properties(e2e_${kind}_same_freq_plane${k}_w4 PROPERTIES TIMEOUT 30
                         FIXTURES_REQUIRED "e2e_${kind}_w1;e2e_${kind}_w4"
                         PASS_REGULAR_EXPRESSION "scattered_check: planesame passed")
  endforeach()
endforeach()
# With the slab and total fields the planes' totals mix scattered and
# incident parts differently in front of and behind it: each plane's Ex over
# the transform of the probe on its edge is the same for both, so the
# incident spectrum the planes add is in step with the incident samples the
# probes add, within 0.5 % (the planes transform every sixth step, the
# check every step; 0.29 % at 8 GHz).  A half-step lag of the incident part
# shows as 1.4, 2.5 and 4.2 % at 2, 5 and 8 GHz (2.8 degrees at 8 GHz).
add_test(NAME e2e_sf_slab_total_freq_planes_against_probes
         COMMAND ${Python3_EXECUTABLE} ${sf_check} planepoint sf_slab_total_w1/${sf_freq_file}0.dat
                 sf_slab_total_w1/${sf_freq_file}1.dat sf_slab_total_w1/${e2e_point} sf_slab_total_w1/case.info
                 --freqs ${sf_freqs} --probes p15 front --tolerance 5e-3)
set_tests_properties(e2e_sf_slab_total_freq_planes_against_probes PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED e2e_sf_slab_total_w1
                     PASS_REGULAR_EXPRESSION "scattered_check: planepoint passed")
