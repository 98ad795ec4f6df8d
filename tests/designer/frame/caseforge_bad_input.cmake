# Bad scenes, one table per class: each row a scene mutated from one valid
# scene, run through caseforge, which must end with a non-zero exit, a line
# naming the file, element or value and the reason, and no case file.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(kind import numbers size depth bodies regions scene ports command unread)
  add_test(NAME caseforge_bad_input_${kind}
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/caseforge_bad_input.py
                   $<TARGET_FILE:caseforge> ${CMAKE_CURRENT_BINARY_DIR}/bad_input_runs ${kind})
  set_tests_properties(caseforge_bad_input_${kind} PROPERTIES TIMEOUT 300
                       PASS_REGULAR_EXPRESSION "caseforge_bad_input: ok")
endforeach()
