# Program-level tests of caseforge's entry: banner, usage text, command-line
# checks and the exit status of runs that write no case file.

set(cf_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(cf_banner "Caseforge Version 7\\.90\\.01\n")
set(cf_usage "\nUsage :\n\tcaseforge <scn file> <pcf file> \\[number of time steps\\] \\[pmd file\\] \\[--empty\\]\nor\n\tcaseforge <fss file>\n")

# Without arguments, and with too many: banner and usage text, a failure
# status.
add_test(NAME caseforge_cli_usage_text COMMAND caseforge)
set_tests_properties(caseforge_cli_usage_text PROPERTIES PASS_REGULAR_EXPRESSION "^${cf_banner}${cf_usage}$")
add_test(NAME caseforge_cli_usage_status COMMAND caseforge)
set_tests_properties(caseforge_cli_usage_status PROPERTIES WILL_FAIL TRUE)
add_test(NAME caseforge_cli_too_many_text COMMAND caseforge a.scn b.pcf 1 c.pmd extra)
set_tests_properties(caseforge_cli_too_many_text PROPERTIES PASS_REGULAR_EXPRESSION "^${cf_banner}${cf_usage}$")
add_test(NAME caseforge_cli_too_many_status COMMAND caseforge a.scn b.pcf 1 c.pmd extra)
set_tests_properties(caseforge_cli_too_many_status PROPERTIES WILL_FAIL TRUE)

# --help and -h, alone or beside other arguments: the banner and the help
# text (the usage lines, then what --empty does), status 0; no scene is
# read (none of these exists).
foreach(case "help|--help" "h|-h" "beside|a.scn;b.pcf;--help;--empty")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 label)
  list(REMOVE_AT case 0)
  add_test(NAME caseforge_cli_help_${label} COMMAND caseforge ${case})
  set_tests_properties(caseforge_cli_help_${label} PROPERTIES
    PASS_REGULAR_EXPRESSION "^${cf_banner}Usage :\n\tcaseforge <scn file> <pcf file> \\[number of time steps\\] \\[pmd file\\] \\[--empty\\]\nor\n\tcaseforge <fss file>\n.*\n  --empty  +write the case without cutting the bodies"
    FAIL_REGULAR_EXPRESSION "does not end in|does not exist|Validation (OK|ERROR)")
  add_test(NAME caseforge_cli_help_${label}_status COMMAND caseforge ${case})
endforeach()

# Wrong suffixes: the banner and the reason, status -1.
foreach(case "a.txt;b.pcf|scene file a\\.txt does not end in \\.scn"
             "a.scn;b.pcd|case file b\\.pcd does not end in \\.pcf"
             "a.scn|FSS file a\\.scn does not end in \\.fss"
             "scn;b.pcf|scene file scn does not end in \\.scn")
  string(REPLACE "|" ";" case "${case}")
  list(GET case -1 reason)
  list(REMOVE_AT case -1)
  set(args ${case})
  string(REPLACE ";" "_" label "${args}")
  string(REPLACE "." "_" label "${label}")
  add_test(NAME caseforge_cli_suffix_${label}_text COMMAND caseforge ${args})
  set_tests_properties(caseforge_cli_suffix_${label}_text PROPERTIES
    PASS_REGULAR_EXPRESSION "^${cf_banner}The ${reason}\\.\n$")
  add_test(NAME caseforge_cli_suffix_${label}_status COMMAND caseforge ${args})
  set_tests_properties(caseforge_cli_suffix_${label}_status PROPERTIES WILL_FAIL TRUE)
endforeach()

# A case file that cannot be written is refused before the scene is read
# (the scene here does not exist: its message must not appear), status 1.
set(cf_scratch ${CMAKE_CURRENT_BINARY_DIR}/case_path_scratch)
file(MAKE_DIRECTORY ${cf_scratch}/a_folder.pcf)
foreach(case "missing_folder|${cf_scratch}/no_such_folder/out.pcf|The folder [^\n]*/no_such_folder of the case file [^\n]*/out\\.pcf does not exist\\."
             "path_is_folder|${cf_scratch}/a_folder.pcf|The case file [^\n]*/a_folder\\.pcf is a folder\\.")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 label)
  list(GET case 1 path)
  list(GET case 2 reason)
  add_test(NAME caseforge_cli_case_path_${label}_text COMMAND caseforge missing.scn ${path})
  set_tests_properties(caseforge_cli_case_path_${label}_text PROPERTIES
    PASS_REGULAR_EXPRESSION "^${cf_banner}${reason}\n$")
  add_test(NAME caseforge_cli_case_path_${label}_status COMMAND caseforge missing.scn ${path})
  set_tests_properties(caseforge_cli_case_path_${label}_status PROPERTIES WILL_FAIL TRUE)
endforeach()

# A folder and a file that may not be written (run as an unprivileged user
# when the tests run as root, who may write anyway).
add_test(NAME caseforge_cli_case_path_not_writable
  COMMAND ${CMAKE_COMMAND} -DCASEFORGE=$<TARGET_FILE:caseforge> -DSCRATCH=${cf_scratch}/not_writable
          -P ${CMAKE_CURRENT_SOURCE_DIR}/case_path_not_writable.script)

# A missing project file: one line naming it, no case file, failure status.
add_test(NAME caseforge_cli_missing_text COMMAND caseforge missing.scn out.pcf)
set_tests_properties(caseforge_cli_missing_text PROPERTIES
  PASS_REGULAR_EXPRESSION "^${cf_banner}Cannot open the project file [^\n]*/missing\\.scn: [^\n]+\n$")
add_test(NAME caseforge_cli_missing_status COMMAND caseforge missing.scn out.pcf)
set_tests_properties(caseforge_cli_missing_status PROPERTIES WILL_FAIL TRUE)

# A project that is not well-formed XML.
add_test(NAME caseforge_cli_malformed_text COMMAND caseforge ${cf_data}/malformed.scn out.pcf --empty)
set_tests_properties(caseforge_cli_malformed_text PROPERTIES
  PASS_REGULAR_EXPRESSION "^${cf_banner}The project file [^\n]*/malformed\\.scn is not well-formed XML: [^\n]+ \\(line [0-9]+, column [0-9]+\\)\\.\n$")
add_test(NAME caseforge_cli_malformed_status COMMAND caseforge ${cf_data}/malformed.scn out.pcf)
set_tests_properties(caseforge_cli_malformed_status PROPERTIES WILL_FAIL TRUE)

# Well-formed XML whose root is not a scene document.
add_test(NAME caseforge_cli_foreign_root_text COMMAND caseforge ${cf_data}/foreign_root.scn out.pcf 100)
set_tests_properties(caseforge_cli_foreign_root_text PROPERTIES
  PASS_REGULAR_EXPRESSION "^${cf_banner}The project file [^\n]*/foreign_root\\.scn is not a scene document of version 1\\.00\\.00\\.\n$")
add_test(NAME caseforge_cli_foreign_root_status COMMAND caseforge ${cf_data}/foreign_root.scn out.pcf 100)
set_tests_properties(caseforge_cli_foreign_root_status PROPERTIES WILL_FAIL TRUE)
