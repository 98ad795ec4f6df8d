# The WR-90 guide with the dielectric slab (examples/models/wr90_slab.scn:
# a port source and a port output, both analytic TE10 ports terminated in
# their PML boxes on the guide's end planes, a slab of permittivity 2.2
# over 10 mm, 1 mm lines along the guide, 22 x 10 cells across) through
# caseforge and the solver, on 1 and on 3 workers: |S11| and |S21| over
# 8 .. 12 GHz within 0.02 of the TE10 transfer matrix (measured: 0.0084,
# most of it the grid's dispersion: the grid's own transfer matrix lies
# within 0.003 of the run), the phases of S21 (and of S11 where |S11|
# exceeds 0.2) at the drawn port planes within 1 degree of the grid's
# transfer matrix (measured: 0.32), and the figures of the two runs within
# 1e-4 of each other.  Uses e2e_models and e2e_models_tools of CMakeLists.txt.
foreach(w 1 3)
  math(EXPR np "${w} + 1")
  add_test(NAME e2e_model_wr90_slab_w${w}
           COMMAND ${e2e_models} wr90_slab ${CMAKE_CURRENT_BINARY_DIR}/model_wr90_slab_w${w} ${w} ${e2e_models_tools})
  set_tests_properties(e2e_model_wr90_slab_w${w} PROPERTIES TIMEOUT 600 PROCESSORS ${np}
                       FIXTURES_SETUP e2e_model_wr90_slab_w${w}
                       PASS_REGULAR_EXPRESSION "e2e_models: wr90_slab ok on ${w} worker"
                       FAIL_REGULAR_EXPRESSION "e2e_models: FAIL|wr90_slab: FAIL|model: FAIL")
endforeach()
add_test(NAME e2e_model_wr90_slab_same_w1_w3
         COMMAND python3 ${PROJECT_SOURCE_DIR}/examples/models/wr90_slab.py same
                 model_wr90_slab_w1/coarse.s model_wr90_slab_w3/coarse.s 1e-4 "1 worker" "3 workers")
set_tests_properties(e2e_model_wr90_slab_same_w1_w3 PROPERTIES TIMEOUT 60
                     FIXTURES_REQUIRED "e2e_model_wr90_slab_w1;e2e_model_wr90_slab_w3"
                     PASS_REGULAR_EXPRESSION "model: ok" FAIL_REGULAR_EXPRESSION "wr90_slab: FAIL")
