# The parallel-plate line of examples/models/plate_line.scn (30 mm long,
# PEC plates 0.13272 mm apart between PMC side walls 1 mm apart, so
# Z0 = eta0 h / w = 49.998 ohm) fed by a 50 ohm lumped port and ended by a
# lumped resistor of 25, 50 and 100 ohm: |S11| at 0.1 .. 3 GHz within 0.02
# of |R - Z0| / (R + Z0) and of openEMS's figures for the same line
# (plate_line.ref), on 1 and on 3 workers; the two runs' |S11| must agree
# within 1e-4.
foreach(w 1 3)
  math(EXPR np "${w} + 1")
  add_test(NAME e2e_model_plate_line_w${w}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_models.sh plate_line ${CMAKE_CURRENT_BINARY_DIR}/model_plate_line_w${w}
                   ${w} $<TARGET_FILE:caseforge> $<TARGET_FILE:VEXO_Solver> $<TARGET_FILE:point_signal>)
  set_tests_properties(e2e_model_plate_line_w${w} PROPERTIES TIMEOUT 1500 PROCESSORS ${np}
                       FIXTURES_SETUP e2e_model_plate_line_w${w}
                       PASS_REGULAR_EXPRESSION "e2e_models: plate_line ok on ${w} worker"
                       FAIL_REGULAR_EXPRESSION "e2e_models: FAIL|model: FAIL")
endforeach()
foreach(R 25 50 100)
  add_test(NAME e2e_model_plate_line_same_R${R}_w1_w3
           COMMAND python3 ${PROJECT_SOURCE_DIR}/examples/models/plate_line.py same
                   model_plate_line_w1/R${R}.s11 model_plate_line_w3/R${R}.s11 1e-4 "1 worker" "3 workers")
  set_tests_properties(e2e_model_plate_line_same_R${R}_w1_w3 PROPERTIES TIMEOUT 60
                       FIXTURES_REQUIRED "e2e_model_plate_line_w1;e2e_model_plate_line_w3"
                       PASS_REGULAR_EXPRESSION "model: ok"
                       FAIL_REGULAR_EXPRESSION "model: FAIL")
endforeach()
