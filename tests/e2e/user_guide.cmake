# The user guide's example scene (docs/user-guide.md), copied out of the
# guide and run as the guide says: caseforge without a warning, the solver
# on two workers, and the result files read with the guide's layouts and
# far-field references (user_guide_check.py).  A few seconds.  Label docs.
add_test(NAME e2e_user_guide_scene
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_user_guide.sh ${PROJECT_SOURCE_DIR}/docs/user-guide.md
                 ${CMAKE_CURRENT_BINARY_DIR}/user_guide $<TARGET_FILE:caseforge> $<TARGET_FILE:VEXO_Solver>)
set_tests_properties(e2e_user_guide_scene PROPERTIES TIMEOUT 360 PROCESSORS 3 LABELS docs
                     PASS_REGULAR_EXPRESSION "e2e_user_guide: ok"
                     FAIL_REGULAR_EXPRESSION "e2e_user_guide: FAIL")

# The guide's statements that a run can contradict, one test per group
# (e2e_user_guide_claims.sh, user_guide_claims.py): the convergence stop,
# a lumped port's direction, PEC sheets and lines on the mesh with a swept
# case's file layout, the model order where a sheet lies on a body's face,
# the terminator's side and the modulated Gaussian's TridB, the files every
# run leaves, their folder and byte order.  Seconds each (the terminator's
# guide some more).
foreach(claim convergence port sheets order terminator files)
  add_test(NAME e2e_user_guide_claims_${claim}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_user_guide_claims.sh ${claim} ${PROJECT_SOURCE_DIR}/docs/user-guide.md
                   ${CMAKE_CURRENT_BINARY_DIR}/user_guide_claims_${claim} $<TARGET_FILE:caseforge>
                   $<TARGET_FILE:VEXO_Solver>)
  set_tests_properties(e2e_user_guide_claims_${claim} PROPERTIES TIMEOUT 900 PROCESSORS 3 LABELS docs
                       PASS_REGULAR_EXPRESSION "e2e_user_guide_claims: ok ${claim}"
                       FAIL_REGULAR_EXPRESSION "e2e_user_guide_claims: FAIL")
endforeach()

# The guide's tables of what each primitive and operation, each output and
# the waveguide ports read, against the readers' source
# (guide_attributes_check.py).
add_test(NAME user_guide_operation_table
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/guide_attributes_check.py ${PROJECT_SOURCE_DIR})
set_tests_properties(user_guide_operation_table PROPERTIES LABELS docs
                     PASS_REGULAR_EXPRESSION "guide_attributes_check: ok"
                     FAIL_REGULAR_EXPRESSION "guide_attributes_check: FAIL")

# A checkpoint holds the sub-grids' fields (README, "Checkpoints"): a
# cavity with a fine-mesh region through caseforge, stopped after a save
# and resumed with -r, ends with the files of the uninterrupted run
# (e2e_resume.sh).
add_test(NAME e2e_resume_subgrid
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_resume.sh ${CMAKE_CURRENT_BINARY_DIR}/resume_subgrid 2
                 $<TARGET_FILE:VEXO_Solver> 300 sh -c
                 "python3 ${CMAKE_CURRENT_SOURCE_DIR}/subgrid_scene.py cavity s.scn --region 8,10,12,11,13,15 --steps 300 && $<TARGET_FILE:caseforge> s.scn case.pcf")
set_tests_properties(e2e_resume_subgrid PROPERTIES TIMEOUT 600 PROCESSORS 3 LABELS docs
                     PASS_REGULAR_EXPRESSION "e2e_resume: saved at step [0-9]+ \\(300 steps\\), resumed on 2 worker\\(s\\): [0-9]+ files identical")

# The guide's way to import a dxftiler tile (CreateCustom's satName): a
# drawing of the example's block cut into one tile by dxftiler, the tile in
# place of the block's CreateCuboid gives the example's S-parameters
# (e2e_user_guide_tile.sh).  The drawing is written with ezdxf, as the
# tiler's own tests do.
if(TARGET dxftiler)
  find_program(DXFTILER_WRITER_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT DXFTILER_WRITER_PYTHON)
    set(DXFTILER_WRITER_PYTHON ${Python3_EXECUTABLE})
  endif()
  add_test(NAME e2e_user_guide_tile
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_user_guide_tile.sh ${PROJECT_SOURCE_DIR}/docs/user-guide.md
                   ${CMAKE_CURRENT_BINARY_DIR}/user_guide_tile $<TARGET_FILE:caseforge> $<TARGET_FILE:VEXO_Solver>
                   $<TARGET_FILE:dxftiler> ${DXFTILER_WRITER_PYTHON})
  set_tests_properties(e2e_user_guide_tile PROPERTIES TIMEOUT 600 PROCESSORS 3 LABELS docs
                       PASS_REGULAR_EXPRESSION "e2e_user_guide_tile: ok"
                       FAIL_REGULAR_EXPRESSION "e2e_user_guide_tile: FAIL")
endif()

# The README's statements that its own files can contradict
# (readme_check.py): the user's path before the benchmark figures, and the
# brick cavity's bound one in its script, its demo and the README, with the
# figures quoted within it.  Reads files only.
add_test(NAME user_guide_readme
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/readme_check.py ${PROJECT_SOURCE_DIR})
set_tests_properties(user_guide_readme PROPERTIES LABELS docs
                     PASS_REGULAR_EXPRESSION "readme_check: ok"
                     FAIL_REGULAR_EXPRESSION "readme_check: FAIL")
