# Wire antennas fed by a 120 ohm lumped port one cell long
# (wire_scene.py: zero-thickness PEC wires on 3 mm cells, 4.2 mm cells
# below the port's lower node but for gap, an open box with a Huygens box,
# far field at 2.3, 2.4 and 2.5 GHz), each through caseforge and the solver
# on 2 workers.  Every shape: at each far-field frequency the radiated over
# the accepted power within 2 % of 1 and Re Z of the port above 0
# (measured 0.999 for all seven; while the one-cell port's current was
# scaled by its cell's width over its node's dual width and taken half a
# step before its voltage: 1.12 .. 1.24, hook -7.0 .. -1.5 with Re Z below
# 0, gap 0.996 .. 1.022).  Every shape: the port's current against the
# wire's next to it, extrapolated from two current probes one and two
# cells along the wire, |I_port / I_wire| within 6 % of 1 and in phase
# (measured 0.952 .. 0.986, the node's own charging and the extrapolation;
# gap, whose cells at the port are equal, the same before; the others
# 0.80 .. 0.82 before).  The hook's wire runs one cell above the ground:
# 0.965 .. 0.971 (0.748 .. 0.762 while the edges between the wire and the
# ground became metal, its Z 1.3 + 34.8j ohm at 2.4 GHz, now
# 29.7 + 21.5j; 28.2 + 24.6j with the ground's edge 0.1 mm further out,
# where it moves to the next line instead of the one under the wire's
# corner).  A few seconds each.  Label wire.
set(e2e_wire_shapes mono hook dipole leave_x leave_y lower_x gap)
set(e2e_wire_check ${PROJECT_SOURCE_DIR}/examples/models/wire.py)
foreach(s ${e2e_wire_shapes})
  add_test(NAME e2e_wire_${s}_run
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_wire.sh ${s} ${CMAKE_CURRENT_BINARY_DIR}/wire_${s} 2
                   $<TARGET_FILE:caseforge> $<TARGET_FILE:VEXO_Solver>)
  set_tests_properties(e2e_wire_${s}_run PROPERTIES TIMEOUT 540 PROCESSORS 3 LABELS wire
                       FIXTURES_SETUP e2e_wire_${s}
                       PASS_REGULAR_EXPRESSION "e2e_wire: ${s} on 2 worker"
                       FAIL_REGULAR_EXPRESSION "e2e_wire: FAIL")
  add_test(NAME e2e_wire_${s}_power_balance
           COMMAND python3 ${e2e_wire_check} balance wire_${s} wire_${s}/wire.scn)
  set_tests_properties(e2e_wire_${s}_power_balance PROPERTIES TIMEOUT 60 LABELS wire
                       FIXTURES_REQUIRED e2e_wire_${s}
                       PASS_REGULAR_EXPRESSION "wire: ok"
                       FAIL_REGULAR_EXPRESSION "wire: FAIL|model: FAIL")
  add_test(NAME e2e_wire_${s}_port_current
           COMMAND python3 ${e2e_wire_check} current wire_${s} wire_${s}/wire.scn 0.06)
  set_tests_properties(e2e_wire_${s}_port_current PROPERTIES TIMEOUT 60 LABELS wire
                       FIXTURES_REQUIRED e2e_wire_${s}
                       PASS_REGULAR_EXPRESSION "wire: ok"
                       FAIL_REGULAR_EXPRESSION "wire: FAIL|model: FAIL")
endforeach()

# The three wire antennas of examples/models (wire.sh: wire_mono.scn,
# wire_hook.scn, wire_dipole.scn, 992,000 cells each) on 2 workers, with the
# power balance of each; registered only where openEMS is installed, which
# then runs the same cells: Re Z of each within 5 % of openEMS's at 2.3,
# 2.4 and 2.5 GHz (measured within 0.06 % for wire_mono and 0.01 % for
# wire_dipole, 15 .. 20 % above before; wire_hook 87.88 + 88.77j ohm at
# 2.4 GHz beside openEMS's 87.80 + 88.88j, 0.28 + 30.8j before).
execute_process(COMMAND /usr/bin/python3 -c "import openEMS" RESULT_VARIABLE e2e_wire_openems
                OUTPUT_QUIET ERROR_QUIET)
if(e2e_wire_openems EQUAL 0)
  add_test(NAME e2e_model_wire_openems
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_models.sh wire ${CMAKE_CURRENT_BINARY_DIR}/model_wire 2
                   $<TARGET_FILE:caseforge> $<TARGET_FILE:VEXO_Solver> $<TARGET_FILE:point_signal>)
  set_tests_properties(e2e_model_wire_openems PROPERTIES TIMEOUT 3000 PROCESSORS 3 LABELS wire
                       ENVIRONMENT "OPENEMS=1"
                       PASS_REGULAR_EXPRESSION "e2e_models: wire ok on 2 worker"
                       FAIL_REGULAR_EXPRESSION "e2e_models: FAIL|model: FAIL|wire: FAIL")
endif()

# One zero-thickness wire on the mesh lines written twice (staircase/):
# with 11-12 significant digits and rounded to 7-9, up to 4.3e-8 mm
# (helix_turn: one turn of a staircase helix, along x and y with steps
# along z) and 4.3e-7 mm (staircase: along x, y and z, the z lines 30/7 mm
# apart) off the lines.  caseforge only: the rounded writing warns that
# vertices are moved onto the mesh lines, and both cases hold the same
# bytes after the report (before, the rounded ones lost their pieces along
# the lines: 81,524 against 83,389 and 74,654 against 78,290 bytes).  The
# helix written with 5 digits (up to 4.3e-5 mm off) is warned, naming the
# wire and the 22.9 mm of cell edges it loses at four corners (before: its
# three steps along z, off in x and y, left the case and the helix open,
# and nothing was said).  The loop moved 0.3 mm or 1e-4 mm in x and y
# gives the case of the loop on the lines, without a warning (before, its
# two pieces along z left the case: an open loop under "Validation OK.").
set(e2e_staircase_helix_turn rounded:moved seven:moved five:lost)
set(e2e_staircase_staircase rounded:moved seven:moved)
set(e2e_staircase_loop shifted:same nudged:same)
foreach(s helix_turn staircase loop)
  add_test(NAME e2e_wire_written_rounded_${s}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_staircase.sh ${s} ${CMAKE_CURRENT_BINARY_DIR}/rounded_${s}
                   $<TARGET_FILE:caseforge> ${e2e_staircase_${s}})
  set_tests_properties(e2e_wire_written_rounded_${s} PROPERTIES TIMEOUT 120 LABELS wire
                       PASS_REGULAR_EXPRESSION "e2e_staircase: ${s} written every way gives its case"
                       FAIL_REGULAR_EXPRESSION "e2e_staircase: FAIL")
endforeach()
