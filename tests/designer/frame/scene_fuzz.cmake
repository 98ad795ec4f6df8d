# A short seeded mutation run of scenes with parameters and fine-mesh
# regions: no crash, no hang, no body or region left out with "Validation
# OK.".  More mutations by hand: scene_fuzz.py <caseforge> <dir> --count 300
# --seed S.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME caseforge_scene_fuzz
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scene_fuzz.py $<TARGET_FILE:caseforge>
                 ${CMAKE_CURRENT_BINARY_DIR}/scene_fuzz --count 30 --seed 1)
set_tests_properties(caseforge_scene_fuzz PROPERTIES TIMEOUT 300
                     PASS_REGULAR_EXPRESSION "scene_fuzz: PASS" FAIL_REGULAR_EXPRESSION "scene_fuzz: FAIL")
