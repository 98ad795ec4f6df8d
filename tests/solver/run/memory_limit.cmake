# Case values that would become gigabytes: the job stops before allocating,
# under an address-space limit of 4 GiB, with the message of the check that
# caught it (see memory_limit_check.sh).  A small case still runs under it.
# The largest step count with a sampled pulse needs no table of its steps:
# the job runs small until an end-step request ends it ("stop"); with an
# analytic sine, sampled over every step, it is refused with the estimate.
# name | processes | expect | output regex | size_case arguments
set(memory_limit_cases
  "steps_w1|2|stop|Simulation completed|--steps 2147483647"
  "steps_w2|3|stop|Simulation completed|--steps 2147483647"
  "sine_steps_w1|2|fail|process 1 needs [0-9]{4}[0-9.]*MB, more than the [0-9.]+MB its address-space limit leaves|--steps 2147483647 --sine"
  "sine_steps_w2|3|fail|There is not enough memory to run VEXO Solver, [a-z]+ [^ ]+ needs [0-9.]+MB|--steps 2147483647 --sine"
  "band|3|fail|the band 1e\\+09 to 2e\\+09 in steps of 1 gives 1000000000 frequencies, more than the 1000000 a run can take \\(record 186|--band 1e9 2e9 1"
  "thick_pml|3|fail|face x- is a PML of 255 layers, thicker than the 8 cells of its axis \\(record 48, boundary faces, at byte offset [0-9]+\\)|--cells 8 8 8 --pml 255"
  "grid|2|fail|There is not enough memory to run VEXO Solver, [a-z]+ [^ ]+ needs [0-9.]+MB|--cells 1500 1500 1500"
  "small|3|ok|Simulation completed|--cells 16 16 16 --pml 4 --steps 40 --monitors 2 --band 1e9 2e9 1e8")
foreach(entry ${memory_limit_cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 np)
  list(GET fields 2 expect)
  list(GET fields 3 regex)
  list(GET fields 4 arguments)
  separate_arguments(arguments)
  add_test(NAME memory_limit_${name}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/memory_limit_check.sh ${np} $<TARGET_FILE:VEXO_Solver>
                   $<TARGET_FILE:size_case> ${expect} "${regex}" -- ${arguments})
  set_tests_properties(memory_limit_${name} PROPERTIES TIMEOUT 120 PROCESSORS ${np})
endforeach()
