# vexo_program(NAME <exe> LIB <lib> [DIR <dir>] [LINK <targets>...])
# Builds every .cpp of DIR except main.cpp into the static library LIB and
# main.cpp into the executable NAME, so that tests can link the modules.
function(vexo_program)
  cmake_parse_arguments(P "" "NAME;LIB;DIR" "LINK" ${ARGN})
  if(NOT P_DIR)
    set(P_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${P_DIR}/*.cpp ${P_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${P_LIB} STATIC ${srcs})
  target_include_directories(${P_LIB} PUBLIC ${P_DIR})
  target_link_libraries(${P_LIB} PUBLIC ${P_LINK} PRIVATE vexo_warnings)
  if(P_NAME AND EXISTS ${P_DIR}/main.cpp)
    add_executable(${P_NAME} ${P_DIR}/main.cpp)
    target_link_libraries(${P_NAME} PRIVATE ${P_LIB} vexo_warnings)
  endif()
endfunction()

# vexo_unit_tests(NAME <exe> DIR <dir> [LABEL <label>] LINK <targets>...
#                 [PROPERTIES <name> <value>...])
# One GoogleTest executable from every *_test.cpp of DIR; each test is
# registered with CTest under a hard timeout, with the label when given and
# the further test properties (FIXTURES_REQUIRED, for example).
function(vexo_unit_tests)
  cmake_parse_arguments(T "" "NAME;DIR;TIMEOUT;LABEL" "LINK;PROPERTIES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${srcs})
  target_link_libraries(${T_NAME} PRIVATE ${T_LINK} GTest::gtest GTest::gmock GTest::gtest_main vexo_warnings)
  include(GoogleTest)
  vexo_ci_schedule_folder()
  set(labels)
  if(T_LABEL)
    set(labels LABELS ${T_LABEL})
  endif()
  # Many test processes share the cores: OpenMP threads that spin while
  # they wait can slow a test down a hundredfold.
  gtest_discover_tests(${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT OMP_WAIT_POLICY=passive ${labels} ${T_PROPERTIES}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# vexo_label_tests(<label>): gives the label to every test that this folder
# has added with add_test (GoogleTest cases get theirs from vexo_unit_tests).
function(vexo_label_tests label)
  vexo_ci_schedule_folder()
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY LABELS ${label})
  endif()
endfunction()

# vexo_add_mpi_test(NAME <name> NP <n> [TIMEOUT <s>] [EXPECT_FAIL] [NO_TRACE]
#                   [OUTPUT_REGEX <re>] [PASS_REGEX <re>] [FAIL_REGEX <re>]
#                   [WORKING_DIRECTORY <dir>] COMMAND <program> <args>...)
# Runs a program under mpirun with a hard timeout; unless NO_TRACE, the
# collective-call traces of all processes are compared afterwards.
# OUTPUT_REGEX (grep -E) must match the job's output in addition to the exit
# status check; PASS_REGEX, as in CTest, replaces the exit status check.
function(vexo_add_mpi_test)
  cmake_parse_arguments(M "EXPECT_FAIL;NO_TRACE" "NAME;NP;TIMEOUT;OUTPUT_REGEX;PASS_REGEX;FAIL_REGEX;WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(NOT M_TIMEOUT)
    set(M_TIMEOUT 60)
  endif()
  set(expect ok)
  if(M_EXPECT_FAIL)
    set(expect fail)
  endif()
  set(tracing trace)
  if(M_NO_TRACE)
    set(tracing notrace)
  endif()
  if(NOT M_WORKING_DIRECTORY)
    set(M_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  math(EXPR outer "${M_TIMEOUT} + 30")
  vexo_ci_schedule_folder()
  add_test(NAME ${M_NAME}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run_mpi.sh ${M_NP} ${M_TIMEOUT} ${expect} ${tracing} -- ${M_COMMAND}
           WORKING_DIRECTORY ${M_WORKING_DIRECTORY})
  set_tests_properties(${M_NAME} PROPERTIES TIMEOUT ${outer} PROCESSORS ${M_NP})
  set(env "VEXO_TEST_NAME=${M_NAME}")
  if(M_OUTPUT_REGEX)
    list(APPEND env "RUN_MPI_OUTPUT_REGEX=${M_OUTPUT_REGEX}")
  endif()
  set_tests_properties(${M_NAME} PROPERTIES ENVIRONMENT "${env}")
  if(M_PASS_REGEX)
    set_tests_properties(${M_NAME} PROPERTIES PASS_REGULAR_EXPRESSION "${M_PASS_REGEX}")
  endif()
  if(M_FAIL_REGEX)
    set_tests_properties(${M_NAME} PROPERTIES FAIL_REGULAR_EXPRESSION "${M_FAIL_REGEX}")
  endif()
endfunction()

# ---- scheduling on a small machine ----
# tests/ci_times.txt (written by scripts/ci-time table) holds the time of
# every test that takes a second or more.  vexo_ci_schedule() gives the
# tests of the current folder that the table names their COST, so that
# ctest starts the longest first (a fresh build has no CTestCostData.txt),
# and the last long test does not start when the others are done.  Every
# helper below schedules its folder at the end of the folder
# (vexo_ci_schedule_folder); a folder that uses none of them calls
# vexo_ci_schedule_folder() itself.
function(vexo_ci_schedule)
  get_property(loaded GLOBAL PROPERTY VEXO_CI_TIMES_LOADED)
  if(NOT loaded)
    set_property(GLOBAL PROPERTY VEXO_CI_TIMES_LOADED ON)
    set(table ${PROJECT_SOURCE_DIR}/tests/ci_times.txt)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    if(EXISTS ${table})
      file(STRINGS ${table} lines REGEX "^[^#]")
      foreach(line ${lines})
        string(REGEX MATCH "^([^ ]+) ([0-9.]+)$" m "${line}")
        if(m)
          set_property(GLOBAL PROPERTY VEXO_CI_COST_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
        endif()
      endforeach()
    endif()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t ${tests})
    get_property(cost GLOBAL PROPERTY VEXO_CI_COST_${t})
    if(NOT cost)
      continue()
    endif()
    get_test_property(${t} COST declared)
    if(NOT declared)
      set_tests_properties(${t} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# Schedules the tests of the current folder once it has added them all.
function(vexo_ci_schedule_folder)
  get_property(deferred DIRECTORY PROPERTY VEXO_CI_SCHEDULE_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY VEXO_CI_SCHEDULE_DEFERRED ON)
    cmake_language(DEFER CALL vexo_ci_schedule)
  endif()
endfunction()
