# The delay line under AddressSanitizer (leak check included): its source
# built alone with the sanitizer, driven through builds, resizes and
# releases of every size.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fsanitize=address)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=address)
check_cxx_source_compiles("int main() { return 0; }" VEXO_HAVE_ASAN)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(VEXO_HAVE_ASAN)
  add_executable(time_delay_asan ${CMAKE_CURRENT_LIST_DIR}/time_delay_asan_main.cpp
                                 ${PROJECT_SOURCE_DIR}/solver/farfield/TimeDelayList.cpp)
  target_include_directories(time_delay_asan PRIVATE ${PROJECT_SOURCE_DIR}/solver)
  target_compile_options(time_delay_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer -O1)
  target_link_options(time_delay_asan PRIVATE -fsanitize=address)
  add_test(NAME time_delay_asan COMMAND time_delay_asan)
  # The sanitizer reports at exit, after the program's own line: the exit
  # status and its report decide.
  set_tests_properties(time_delay_asan PROPERTIES TIMEOUT 60 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1"
                       FAIL_REGULAR_EXPRESSION "Sanitizer")
endif()
