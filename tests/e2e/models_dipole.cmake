# The dipole model (examples/models/dipole.scn through caseforge and the
# solver): two PEC lines of 75 mm on the z axis, a 50 ohm lumped port across
# the 5 mm gap, 5 mm lines, 22 cells of padding with an 8-layer PML in the
# outer ones, a Huygens box.  On 1 and on 3 workers: the resonance within 2 %
# of openEMS's (dipole.ref; measured -0.03 %, -0.30 % before the port's
# current was aligned with its voltage), the input resistance within 10 %
# (+0.02 %, before -0.86 %), the directivity at broadside within 0.15 dB of
# 2.15 dBi (2.133 dBi) and the phi = 0 cut within 0.3 dB of
# cos(pi/2 cos theta) / sin theta over 30 .. 150 degrees (0.077 dB); then
# the two runs' figures agree within 1e-4.
foreach(w 1 3)
  math(EXPR np "${w} + 1")
  add_test(NAME e2e_model_dipole_w${w}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_models.sh dipole ${CMAKE_CURRENT_BINARY_DIR}/model_dipole_w${w} ${w}
                   $<TARGET_FILE:caseforge> $<TARGET_FILE:VEXO_Solver> $<TARGET_FILE:point_signal>)
  set_tests_properties(e2e_model_dipole_w${w} PROPERTIES TIMEOUT 600 PROCESSORS ${np}
                       FIXTURES_SETUP e2e_model_dipole_w${w}
                       PASS_REGULAR_EXPRESSION "e2e_models: dipole ok on ${w} worker"
                       FAIL_REGULAR_EXPRESSION "e2e_models: FAIL|model: FAIL")
endforeach()
add_test(NAME e2e_model_dipole_same_w1_w3
         COMMAND python3 ${PROJECT_SOURCE_DIR}/examples/models/dipole.py same
                 model_dipole_w1/coarse.fig model_dipole_w3/coarse.fig "1 worker" "3 workers")
set_tests_properties(e2e_model_dipole_same_w1_w3 PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED "e2e_model_dipole_w1;e2e_model_dipole_w3"
                     PASS_REGULAR_EXPRESSION "model: ok")
