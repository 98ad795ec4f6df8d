# Scenes with an optimised parameter through the user's path
# (e2e_sweep_scene.sh): caseforge builds the swept case from the scene and
# one plain case per value; the solver runs each on 1, 2 and 4 workers with
# the collective-call traces compared, and every result file of a
# configuration must equal the plain run's of its value (sweep_scene_check.py;
# --exact: byte for byte, else within 1e-6 of each file's peak).  The
# scenes are in sweep_scenes/.
#   brick     a dielectric brick whose size and position change across the
#             workers' planes in a PEC cavity
#   debye     a Debye slab over the whole cross-section of the cavity (its
#             cells start on the walls) whose thickness changes
#   ferrite   a magnetic slab that thickens, its cells from the first ones
#             of the x and y lines (on 2 workers)
#   resistor  a resistor that moves along a parallel-plate line, through the
#             workers' plane, beside an inductor present in every
#             configuration
# Port scenes (the S-parameter files of each configuration against the
# plain runs'):
#   lumped_line  a parallel-plate line fed by a lumped port, its load
#                resistor moving along it
#   wr90_slab    a WR-90 guide with two waveguide ports and a dielectric
#                slab whose thickness changes
#   wave_strip   a strip fed by a wave port, the strip's width changing
# Terminator scenes (wr90_terminator.scn: a WR-90 guide fed by a waveguide
# port, ended by a stand-alone absorbing terminator that asks for its
# power, with a Huygens box; the far field's power files among the
# results):
#   terminator_slab   the slab's thickness t changes, the terminator
#                     stays on x = 30 mm
#   terminator_moved  the terminator moves along the guide (x = p mm),
#                     from the slab's end to the front cap
# name | scene | parameter | values | options | worker counts (1 2 4 when empty)
set(sweep_scene_cases
    "brick|brick.scn|w|2.3 4.1 6.7|--exact|"
    "debye|debye.scn|t|0.7 1.6 2.5|--exact|"
    "ferrite|ferrite.scn|t|0.7 1.6 2.5|--exact|2"
    "resistor|resistor.scn|p|4 5 7|--exact|"
    "lumped_line|lumped_line.scn|p|9 12 15|--exact|"
    "wr90_slab|wr90_slab.scn|t|3 5.5 8|--exact|"
    "wave_strip|wave_strip.scn|w|2 4 6|--exact|"
    "terminator_slab|wr90_terminator.scn|t|3 5.5 8|--exact --fixed p=30|"
    "terminator_moved|wr90_terminator.scn|p|16 18 30|--exact --fixed t=5|")
foreach(entry ${sweep_scene_cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 scene)
  list(GET fields 2 parameter)
  list(GET fields 3 values)
  list(GET fields 4 options)
  list(GET fields 5 counts)
  separate_arguments(values)
  separate_arguments(options)
  separate_arguments(counts)
  if(NOT counts)
    set(counts 1 2 4)
  endif()
  foreach(workers ${counts})
    math(EXPR np "${workers} + 1")
    add_test(NAME e2e_sweep_scene_${name}_np${np}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_sweep_scene.sh ${options} $<TARGET_FILE:caseforge>
                     $<TARGET_FILE:VEXO_Solver> ${CMAKE_CURRENT_BINARY_DIR}/sweep_scene_${name}_${workers} ${workers}
                     ${CMAKE_CURRENT_SOURCE_DIR}/sweep_scenes/${scene} ${parameter} ${values})
    set_tests_properties(e2e_sweep_scene_${name}_np${np} PROPERTIES TIMEOUT 600 PROCESSORS ${np} LABELS sweep
                         PASS_REGULAR_EXPRESSION "e2e_sweep_scene: ok"
                         FAIL_REGULAR_EXPRESSION "e2e_sweep_scene: FAIL|sweep_scene_check: FAIL")
  endforeach()
endforeach()
