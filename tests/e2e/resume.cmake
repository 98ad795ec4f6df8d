# Continuity of checkpointed jobs (e2e_resume.sh): a job saved by
# store.txt, stopped at once and resumed with -r writes every result file
# and the output index byte for byte as the same job run without a stop.
#   resume_cpml     a CPML box with a voltage source and point monitors
#   resume_upml     the same box in the uniaxial PML
#   resume_debye    a Debye slab in a CPML-terminated line, point monitors,
#                   voltage sources, a voltage output (the dispersive block
#                   and the field state cut by the division)
#   resume_groups   two excitation groups with --not_store_at_end: the
#                   first group is saved at its end with the outputs only
#                   (worker files of 0 bytes: the case has no worker-side
#                   output blocks), the job is stopped in the second and
#                   resumed
#   resume_periodic a periodic grating with reflection and transmission
#   resume_twosaves the CPML box saved twice (sets A, then B) before the
#                   stop, its set A then overwritten with cut-short data
#                   as a job killed while saving leaves it
#   resume_ports    two 50-ohm lumped ports (S-parameters, sample files)
#   resume_tdr      a voltage-driven wave port on a line ended in a load
#                   (time-domain reflectometry files)
#   resume_planetime the CPML box with a time-domain plane monitor (its
#                   file and the ranges of the output index)
#   resume_guide    a WR-90 guide with a TE10 port and two output ports
#                   (port samples and S-parameters of the waveguide family)
#   resume_divider  the two-port divider with the far field on (three
#                   groups, the envelope correlation file)
#   resume_tguide   the 24 x 10 mm guide ended in the PML boxes of its two
#                   ports, both boxes cut across by the division (the box
#                   fields and layer memories of each worker)
#   resume_tconf    the same guide under a conformal roof (the boxes'
#                   conformal H slots of each worker)
#   resume_dipole   a short dipole in a CPML box with a Huygens box (a phi
#                   cut, a theta cut and a 3-D grid at two frequencies),
#                   saved in the middle of its run: the far-field files and
#                   the far-field section of the index
#   resume_each     the divider with every group's far field and a 3-D grid
#                   (S-matrix mode: envelope correlation, mean effective
#                   gain), saved in the middle of the first port group
#   resume_outputs  the CPML box with an output of every kind that keeps
#                   checkpoint data: point monitors, a voltage output, a
#                   current probe, a line (time and frequency), planes (time
#                   and frequency), a heat box over a lossy block, a
#                   Poynting box (time and frequency), surface currents
#   resume_outgroups the same outputs in two excitation groups, saved and
#                   stopped in the second group (the seeks past the first
#                   group's records, the plane monitors' ranges)
#   resume_kill     a larger CPML box (96^3) saved once, then killed with SIGKILL
#                   while its second save is being written: resumed from
#                   the first
#   resume_blocked  the CPML box saved three times; the second save finds
#                   its checkpoint folder replaced by a plain file, fails
#                   and is reported, the third writes set B
#   resume_sweep    a short dipole with a Huygens box (sweep_scenes/
#                   dipole_brick.scn) swept over two configurations, saved
#                   in the middle of the second and resumed with -s: the
#                   first configuration is restored from its end-of-run
#                   checkpoint and evaluated again (the stacked far-field
#                   files of both configurations)
#   resume_sweepat  the same job resumed with -r alone: it starts in the
#                   second configuration (the port and far-field files
#                   opened there)
set(e2e_resume ${CMAKE_CURRENT_SOURCE_DIR}/e2e_resume.sh)
set(resume_box --cells 8 8 8 --pml-layers 4)
set(resume_writer_cpml $<TARGET_FILE:cavity_case> case.pcf --faces cpml ${resume_box})
set(resume_writer_upml $<TARGET_FILE:cavity_case> case.pcf --faces upml ${resume_box})
set(resume_writer_groups $<TARGET_FILE:cavity_case> case.pcf --faces cpml ${resume_box} --group-source 2 5 3)
set(resume_writer_twosaves ${resume_writer_cpml})
set(resume_writer_ports $<TARGET_FILE:lumped_case> case.pcf twoport)
set(resume_writer_tdr $<TARGET_FILE:wave_case> case.pcf tdr --steps 1000)
set(resume_writer_planetime $<TARGET_FILE:cavity_case> case.pcf --faces cpml ${resume_box}
    --plane-time pt 1 1 4 7 7 4 3)
set(resume_writer_guide $<TARGET_FILE:waveguide_case> case.pcf wr90 --steps 2000)
set(resume_writer_tguide $<TARGET_FILE:waveguide_case> case.pcf sparam --terminated --split y2 --steps 1600)
set(resume_writer_tconf $<TARGET_FILE:waveguide_case> case.pcf sparam --terminated --conformal-wall --split y2
    --steps 1600)
set(resume_writer_divider $<TARGET_FILE:lumped_case> case.pcf twoport --shunt 50 --farfield --steps 800)
set(resume_writer_dipole $<TARGET_FILE:cavity_case> case.pcf --cells 18 18 20 --faces cpml --pml-layers 8
    --no-monitor --source 9 9 9 --source-z 2 --huygens 3 3 3 15 15 17 2 --huygens-hz 1.5e10,1e10
    --huygens-3d 0 90 90 0 180 30 --huygens-theta-cut 90 --steps 240)
set(resume_steps_dipole 240)
set(resume_writer_each $<TARGET_FILE:lumped_case> case.pcf twoport --shunt 50 --farfield-each --steps 800)
set(resume_steps_each 240)
set(resume_outputs --frequencies 2 --line 1 4 4 7 4 4 15 15 --plane-time pt 1 1 4 7 7 4 3
    --plane pf 4 1 1 4 7 7 0xFF --lossy-block 3 5 4 0.5 1000 --box bx 2 2 2 6 6 6 2
    --poynting 2,6,2,6,2,6 --poynting-domain both --surface sj 2 2 2 6 6 6 --current-probe cp 4 2 2 6 6
    --voltage-output v 5 5 2 5 5 6)
set(resume_writer_outputs $<TARGET_FILE:cavity_case> case.pcf --faces cpml ${resume_box} ${resume_outputs})
set(resume_writer_outgroups ${resume_writer_outputs} --group-source 5 5 3)
set(resume_writer_kill $<TARGET_FILE:cavity_case> case.pcf --faces cpml --cells 96 96 96 --pml-layers 8)
set(resume_writer_blocked ${resume_writer_cpml})
set(resume_writer_sweep ${CMAKE_CURRENT_SOURCE_DIR}/sweep_case.sh $<TARGET_FILE:caseforge>
    ${CMAKE_CURRENT_SOURCE_DIR}/sweep_scenes/dipole_brick.scn case.pcf w 1 2)
set(resume_writer_sweepat ${resume_writer_sweep})
set(resume_steps_sweep 150)
set(resume_steps_sweepat 150)
set(resume_env_sweep "E2E_STORE_RUN=1")
set(resume_env_sweepat "E2E_STORE_RUN=1;E2E_RESUME_OWN_STEPS=1")
set(resume_steps_outputs 60)
set(resume_steps_outgroups 60)
set(resume_steps_kill 60)
set(resume_steps_blocked 60)
# The running extremes of the time-domain Poynting faces are not part of
# the checkpoint: after a resume they cover the steps run since.
set(resume_poynting_mask "/PoyntingOut_Time_Aper/s/ max=\"[^\"]*\" min=\"[^\"]*\"/ max=\"*\" min=\"*\"/")
set(resume_env_outputs "E2E_INDEX_MASK=${resume_poynting_mask}")
set(resume_env_outgroups "E2E_STORE_RUN=1;E2E_INDEX_MASK=${resume_poynting_mask}")
set(resume_env_kill "E2E_SAVES=2;E2E_KILL_SAVE=2")
set(resume_env_blocked "E2E_SAVES=3;E2E_BLOCK_SAVE=2")
set(resume_steps_guide 600)
set(resume_steps_tguide 600)
set(resume_steps_tconf 600)
set(resume_steps_divider 300)
set(resume_steps_ports 300)
set(resume_steps_tdr 300)
set(resume_steps_planetime 60)
set(resume_steps_twosaves 60)
set(resume_env_twosaves "E2E_SAVES=2;E2E_SPOIL_OTHER=1")
set(resume_steps_cpml 60)
set(resume_steps_upml 60)
set(resume_steps_groups 60)
set(resume_steps_debye 150)
set(resume_steps_periodic 120)
# A save of the outputs only holds no worker data: its file is the 24-byte
# trailer (mark, step, hash) alone.
set(resume_env_groups "E2E_SOLVER_ARGS=--not_store_at_end;E2E_STOP_RUN=1;E2E_OUTPUT_ONLY_BYTES=24")
foreach(run cpml:2 cpml:4 upml:2 upml:4 debye:2 debye:4 groups:2 groups:4 periodic:2 periodic:4 twosaves:2
            ports:2 tdr:2 planetime:2 guide:2 divider:2 outputs:2 outputs:4 outgroups:2 kill:2 blocked:2
            tguide:2 tconf:2 dipole:2 dipole:3 each:2 sweep:2 sweepat:2)
  string(REPLACE ":" ";" parts ${run})
  list(GET parts 0 kind)
  list(GET parts 1 w)
  math(EXPR np "${w} + 1")
  if(kind STREQUAL "debye")
    set(writer $<TARGET_FILE:dispersive_slab> case case.pcf debye --workers ${w} --voltage-output)
  elseif(kind STREQUAL "periodic")
    set(writer $<TARGET_FILE:planewave_case> case.pcf --layout periodic --cells 20 2 80 --graded-x
               --bar 5 12 30 36 4 --probe r 1 1 70 --courant 0.5 --pbc 55 0 0 --rt 20 65 1 1 0 1 1
               --freqs 11e9,12e9 --steps 600 --pdivide X ${w})
  else()
    set(writer ${resume_writer_${kind}})
  endif()
  add_test(NAME e2e_resume_${kind}_w${w}
           COMMAND ${e2e_resume} ${CMAKE_CURRENT_BINARY_DIR}/resume_${kind}_w${w} ${w}
                   $<TARGET_FILE:VEXO_Solver> ${resume_steps_${kind}} ${writer})
  set_tests_properties(e2e_resume_${kind}_w${w} PROPERTIES TIMEOUT 900 PROCESSORS ${np}
                       PASS_REGULAR_EXPRESSION "e2e_resume: saved at .* on ${w} worker")
  if(DEFINED resume_env_${kind})
    set_tests_properties(e2e_resume_${kind}_w${w} PROPERTIES ENVIRONMENT "${resume_env_${kind}}")
  endif()
endforeach()

# Three groups of the divider with every group's 3-D pattern take longest.
set_tests_properties(e2e_resume_each_w2 PROPERTIES TIMEOUT 1500)

# The checkpoints a resume refuses, one spoiled copy per row.
add_test(NAME e2e_resume_rejected
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_resume_reject.sh ${CMAKE_CURRENT_BINARY_DIR}/resume_rejected
                 $<TARGET_FILE:VEXO_Solver> 30 $<TARGET_FILE:cavity_case> case.pcf --faces cpml ${resume_box})
set_tests_properties(e2e_resume_rejected PROPERTIES TIMEOUT 1500 PROCESSORS 4
                     PASS_REGULAR_EXPRESSION "e2e_resume_reject: every row ended as it must")
# The same table on two lumped ports (process 0's file holds the port
# blocks).
add_test(NAME e2e_resume_rejected_ports
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_resume_reject.sh ${CMAKE_CURRENT_BINARY_DIR}/resume_rejected_ports
                 $<TARGET_FILE:VEXO_Solver> 60 $<TARGET_FILE:lumped_case> case.pcf twoport)
set_tests_properties(e2e_resume_rejected_ports PROPERTIES TIMEOUT 1500 PROCESSORS 4
                     PASS_REGULAR_EXPRESSION "e2e_resume_reject: every row ended as it must")

# The terminated guide's checkpoint with worker 0's file one byte short:
# its checksum trailer is found cut before any block is read, and every
# process stops.
add_test(NAME e2e_resume_rejected_terminator
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_resume_reject.sh ${CMAKE_CURRENT_BINARY_DIR}/resume_rejected_terminator
                 $<TARGET_FILE:VEXO_Solver> 300 ${resume_writer_tguide})
set_tests_properties(e2e_resume_rejected_terminator PROPERTIES TIMEOUT 900 PROCESSORS 3
                     ENVIRONMENT "E2E_REJECT_ROWS=cut;E2E_CUT_MESSAGE=the checkpoint data [^ ]+ cannot be used: the file does not end with its checksum"
                     PASS_REGULAR_EXPRESSION "e2e_resume_reject: row cut passed")

# The description written after the first of two groups (saved with the
# outputs only) against its golden text, the workers' temporary names
# masked.
set_tests_properties(e2e_resume_groups_w2 PROPERTIES FIXTURES_SETUP e2e_resume_groups_w2)
add_test(NAME e2e_resume_groups_setting
         COMMAND bash -c "sed -E 's|^(fileName_at_Node[0-9]+ = ).*|\\1<temporary name> |' \"$1\" | diff - \"$2\""
                 resume_setting ${CMAKE_CURRENT_BINARY_DIR}/resume_groups_w2/cut/ResumeSetting.first
                 ${CMAKE_CURRENT_SOURCE_DIR}/resume_groups_setting.txt)
set_tests_properties(e2e_resume_groups_setting PROPERTIES TIMEOUT 30 FIXTURES_REQUIRED e2e_resume_groups_w2)

# Two jobs started in the same second with one temporary folder.
add_test(NAME e2e_resume_two_jobs
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_resume_twojobs.sh ${CMAKE_CURRENT_BINARY_DIR}/resume_two_jobs
                 $<TARGET_FILE:VEXO_Solver> 30 $<TARGET_FILE:cavity_case> case.pcf --faces cpml ${resume_box})
set_tests_properties(e2e_resume_two_jobs PROPERTIES TIMEOUT 1500 PROCESSORS 6
                     PASS_REGULAR_EXPRESSION "e2e_resume_twojobs: try [1-4]: stamp")
