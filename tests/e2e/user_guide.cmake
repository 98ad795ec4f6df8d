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
