# Program-level tests of caseforge's entry: banner, usage text, command-line
# checks and the exit status of runs that write no case file.

set(cf_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(cf_banner "Caseforge Version 7\\.90\\.01\n")
set(cf_usage "\nUsage :\n\tcaseforge <scn file> <pcf file> \\[number of time steps\\] \\[pmd file\\] \\[--empty\\]\nor\n\tcaseforge <fss file>\n")

# Without arguments, and with too many: banner and usage text, status 0.
add_test(NAME caseforge_cli_usage_text COMMAND caseforge)
set_tests_properties(caseforge_cli_usage_text PROPERTIES PASS_REGULAR_EXPRESSION "^${cf_banner}${cf_usage}$")
add_test(NAME caseforge_cli_usage_status COMMAND caseforge)
add_test(NAME caseforge_cli_too_many_text COMMAND caseforge a.scn b.pcf 1 c.pmd extra)
set_tests_properties(caseforge_cli_too_many_text PROPERTIES PASS_REGULAR_EXPRESSION "^${cf_banner}${cf_usage}$")
add_test(NAME caseforge_cli_too_many_status COMMAND caseforge a.scn b.pcf 1 c.pmd extra)

# Wrong suffixes: only the banner, status -1.
foreach(args "a.txt;b.pcf" "a.scn;b.pcd" "a.scn" "scn;b.pcf")
  string(REPLACE ";" "_" label "${args}")
  string(REPLACE "." "_" label "${label}")
  add_test(NAME caseforge_cli_suffix_${label}_text COMMAND caseforge ${args})
  set_tests_properties(caseforge_cli_suffix_${label}_text PROPERTIES PASS_REGULAR_EXPRESSION "^${cf_banner}$")
  add_test(NAME caseforge_cli_suffix_${label}_status COMMAND caseforge ${args})
  set_tests_properties(caseforge_cli_suffix_${label}_status PROPERTIES WILL_FAIL TRUE)
endforeach()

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
