# The example model pec_sphere_rcs (examples/models/pec_sphere_rcs.scn): a
# perfectly conducting sphere of radius 10 mm on 1 mm lines, cut into the
# conformal cells by the builder, in a plane wave; the builder closes the
# plane-wave box around the mesh lines, so the solver runs the scattered-
# field formulation.  The monostatic cross-section from the Huygens box
# against the Mie series (-29.41 and -33.48 dBsm at 5 and 10 GHz), on 1 and
# 3 workers, whose figures must agree within 1e-4 dB.  Some 5 s a run on an
# idle machine.
# The scattered-field formulation leaves the conformal H correction out, so
# the sphere keeps the edges wholly inside it (an inner staircase of the
# cut): on 1 mm lines -0.13 and -0.59 dB from the series (the script's
# default bounds there are 0.5 and 1.0 dB), on 0.5 mm lines (FINE=1, some
# 25 s) -0.02 and -0.26 dB, within its FINE=1 default of 0.5 dB at both.
# The tests run the script with its own defaults.  openEMS on the same 1 mm lines (its
# staircase, pec_sphere_rcs.ref) gives +0.46 and +1.51 dB, on 0.5 mm lines
# +0.20 and +0.56 dB.
set(pec_sphere_py ${PROJECT_SOURCE_DIR}/examples/models/pec_sphere_rcs.py)
foreach(w 1 3)
  math(EXPR np "${w} + 1")
  add_test(NAME e2e_model_pec_sphere_rcs_w${w}
           COMMAND ${e2e_models} pec_sphere_rcs ${CMAKE_CURRENT_BINARY_DIR}/model_pec_sphere_rcs_w${w} ${w}
                   ${e2e_models_tools})
  set_tests_properties(e2e_model_pec_sphere_rcs_w${w} PROPERTIES TIMEOUT 600 PROCESSORS ${np}
                       FIXTURES_SETUP e2e_model_pec_sphere_rcs_w${w}
                       PASS_REGULAR_EXPRESSION "e2e_models: pec_sphere_rcs ok on ${w} worker"
                       FAIL_REGULAR_EXPRESSION "e2e_models: FAIL|model: FAIL")
endforeach()
add_test(NAME e2e_model_pec_sphere_rcs_same_w1_w3
         COMMAND python3 ${pec_sphere_py} same model_pec_sphere_rcs_w1/rcs.f model_pec_sphere_rcs_w3/rcs.f 1e-4)
set_tests_properties(e2e_model_pec_sphere_rcs_same_w1_w3 PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED "e2e_model_pec_sphere_rcs_w1;e2e_model_pec_sphere_rcs_w3"
                     PASS_REGULAR_EXPRESSION "model: ok")
add_test(NAME e2e_model_pec_sphere_rcs_fine_within_0.5_dB
         COMMAND ${e2e_models} pec_sphere_rcs ${CMAKE_CURRENT_BINARY_DIR}/model_pec_sphere_rcs_fine 2
                 ${e2e_models_tools})
set_tests_properties(e2e_model_pec_sphere_rcs_fine_within_0.5_dB PROPERTIES TIMEOUT 900 PROCESSORS 3
                     ENVIRONMENT FINE=1
                     PASS_REGULAR_EXPRESSION "e2e_models: pec_sphere_rcs ok on 2 worker"
                     FAIL_REGULAR_EXPRESSION "e2e_models: FAIL|model: FAIL")
