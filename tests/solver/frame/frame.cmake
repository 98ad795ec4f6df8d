# The solver's process frame: start-up, command line and the fatal paths,
# each under mpirun with a hard timeout.  A job that must fail has to end
# quickly with a non-zero status and the expected message; its collective
# traces must agree over the calls every process reached.
set(frame_solver $<TARGET_FILE:VEXO_Solver>)

# name | processes | expected message (grep -E) | arguments, comma-separated
set(frame_cases
  "missing_case|3|VEXO Solver cannot open input project file no-such\\.pcf|no-such.pcf"
  "missing_case_np2|2|VEXO Solver cannot open input project file no-such\\.pcf|no-such.pcf"
  "no_pcf_name|3|No project file name was specified, program stop!|case.dat"
  "short_pcf_name|3|No project file name was specified, program stop!|.pcf"
  "no_argument|2|No project file name was specified, program stop!|"
  "single_process|1|Processor number must be larger than 1 !|no-such.pcf"
  "np_above_started|2|Invalid -np value 8\\.|no-such.pcf,-np,8"
  "np_one_of_three|3|Processor number must be larger than 1 !|no-such.pcf,-np,1"
  "conformal_value|3|Invalid conformal option!|no-such.pcf,-c,2"
  "conformal_missing|2|Invalid conformal option!|no-such.pcf,--Conformal"
  "material_letters|2|Invalid material output option!|no-such.pcf,-m,esx"
  "factor_range|2|Invalid conformal factor! The factor should between 0\\.03 and 1\\.01|no-such.pcf,-f,0.02"
  "db_nan|3|The value \"nan\" of option -db is not a finite number\\.|no-such.pcf,-db,nan"
  "db_inf|2|The value \"inf\" of option -db is not a finite number\\.|no-such.pcf,-db,inf"
  "db_missing|3|The option -db needs a value: a finite number\\.|no-such.pcf,-db"
  "step_with_sign|3|Unknown option \"--step=40\"\\. An option and its value are two arguments: --step 40\\.|no-such.pcf,--step=40"
  "misspelt_option|3|Unknown option \"--stpe\"\\. VEXO_Solver --help lists the options\\.|no-such.pcf,--stpe,40"
  "stray_argument|3|Unexpected argument \"40\": it is not an option|no-such.pcf,40"
)
foreach(entry ${frame_cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 np)
  list(GET fields 2 message)
  list(LENGTH fields n)
  set(args "")
  if(n GREATER 3)
    list(GET fields 3 argText)
    string(REPLACE "," ";" args "${argText}")
  endif()
  vexo_add_mpi_test(NAME frame_${name} NP ${np} TIMEOUT 30 EXPECT_FAIL
                    OUTPUT_REGEX "${message}"
                    COMMAND ${frame_solver} ${args})
endforeach()

# Help: printed once, by process 0, whatever else the command line holds,
# and the job ends with status 0 (also with one process, where a run is
# refused); a second copy of the text fails the test.
foreach(row "help_one|1|--help" "help_three|3|no-such.pcf,-db,nan,-h")
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 np)
  list(GET fields 2 argText)
  string(REPLACE "," ";" args "${argText}")
  vexo_add_mpi_test(NAME frame_${name} NP ${np} TIMEOUT 30
                    OUTPUT_REGEX "^Usage: mpirun -n N VEXO_Solver CASE\\.pcf \\[options\\]"
                    FAIL_REGEX "Usage:.*Usage:|Processor number"
                    COMMAND ${frame_solver} ${args})
endforeach()
# Started without mpirun, as a job of one.
add_test(NAME frame_help_without_mpirun
         COMMAND sh -c "out=$(\"$1\" --help) && printf '%s\\n' \"$out\" | grep -q '^  -db X ' && printf '%s\\n' \"$out\" | grep -q '^Usage: mpirun -n N VEXO_Solver'"
                 sh ${frame_solver})
set_tests_properties(frame_help_without_mpirun PROPERTIES TIMEOUT 30
                     ENVIRONMENT "OMPI_ALLOW_RUN_AS_ROOT=1;OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1")

# "-np 2" on four started processes: the two surplus processes leave at
# once with status 0, the job goes on with one master and one worker (and
# here stops at the missing case file).
vexo_add_mpi_test(NAME frame_np_two_of_four NP 4 TIMEOUT 30 EXPECT_FAIL
                  OUTPUT_REGEX "VEXO Solver cannot open input project file no-such\\.pcf"
                  COMMAND ${frame_solver} no-such.pcf -np 2)

# The trace check itself: two processes that agree pass, a job in which one
# process names another datatype (MPI does not notice) fails.
add_executable(frame_trace_probe ${CMAKE_CURRENT_LIST_DIR}/frame_trace_probe.cpp)
target_link_libraries(frame_trace_probe PRIVATE vexo_solver vexo_warnings)
vexo_add_mpi_test(NAME frame_trace_agree NP 3 TIMEOUT 30
                  COMMAND $<TARGET_FILE:frame_trace_probe> agree)
vexo_add_mpi_test(NAME frame_trace_mismatch_caught NP 3 TIMEOUT 30
                  PASS_REGEX "world: call 2 differs.*traces differ"
                  COMMAND $<TARGET_FILE:frame_trace_probe> mismatch)
