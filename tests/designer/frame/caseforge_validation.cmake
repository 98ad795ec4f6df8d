# Program-level tests of the driver: projects validated into validation.html
# (compared byte for byte with goldens written from the report's rules), the
# runs without an end, and the hand-over to the case-file writer.
# Each runs caseforge in a scratch folder of its own (caseforge_run.script).

set(cf_scenes ${CMAKE_CURRENT_SOURCE_DIR}/data/validation)
set(cf_work ${CMAKE_CURRENT_BINARY_DIR}/validation_runs)
set(cf_head "^Caseforge Version 7\\.90\\.01\n")
# After the verdict, the line saying where the report is.
set(cf_report_at "The validation report is [^\n]*/validation\\.html\\.\n")
# A valid project: the verdict, then the time step, the pulse's length and
# the run's step count on one line (the driver's test gives it exactly).
set(cf_ok "Validation OK\\.\nTime step \\(DeltaT\\) [0-9.e+-]+ns[^\n]*\\.\n\n")
# A refused project prints each error of its report before the verdict.
set(cf_invalid "${cf_head}(Error: [^\n]*\n)+(Warning: [^\n]*\n)*Validation ERROR\\.\nPlease check the validation\\.html\\.\n\n${cf_report_at}$")
set(cf_writer_refused "Model \"Source\": an accessory is not supported yet\\.\nThe case file [^\n]*/out\\.pcf could not be written\\.\n$")

function(caseforge_run name)
  cmake_parse_arguments(R "EITHER" "STATUS;GOLDEN;HTML_REGEX;OUTPUT_REGEX;SETUP;CASE_WRITTEN;WRITTEN_REGEX;REFUSED_REGEX"
                        "ARGS" ${ARGN})
  set(defs -DCASEFORGE=$<TARGET_FILE:caseforge> -DWORK=${cf_work}/${name} -DSTATUS=${R_STATUS}
           "-DOUTPUT_REGEX=${R_OUTPUT_REGEX}")
  string(REPLACE ";" "\\;" args "${R_ARGS}")
  list(APPEND defs "-DARGS=${args}")
  if(R_EITHER)
    list(APPEND defs -DEITHER_CASE=${cf_work}/${name}/out.pcf "-DWRITTEN_REGEX=${R_WRITTEN_REGEX}"
                     "-DREFUSED_REGEX=${R_REFUSED_REGEX}")
  elseif(R_CASE_WRITTEN)
    list(APPEND defs -DCASE_WRITTEN=${cf_work}/${name}/${R_CASE_WRITTEN})
  else()
    list(APPEND defs -DCASE=${cf_work}/${name}/out.pcf)
  endif()
  foreach(opt GOLDEN HTML_REGEX SETUP)
    if(DEFINED R_${opt})
      list(APPEND defs "-D${opt}=${R_${opt}}")
    endif()
  endforeach()
  add_test(NAME caseforge_validation_${name}
           COMMAND ${CMAKE_COMMAND} ${defs} -P ${CMAKE_CURRENT_SOURCE_DIR}/caseforge_run.script)
endfunction()

# Invalid projects: the console lines, the report, no case file, status 1.
foreach(scene pml3 source_outside periodic_x0_pml_x1 huygens_periodic mode_2d)
  caseforge_run(${scene} STATUS 1 ARGS ${cf_scenes}/${scene}.scn ${cf_work}/${scene}/out.pcf
                OUTPUT_REGEX "${cf_invalid}" GOLDEN ${cf_scenes}/${scene}.html)
endforeach()

# The time-step factor of a project that gives none: 0.995 times the
# smallest refractive index (a body of relative permittivity 0.5), or times
# the periodic plane wave's angle factor at theta 45 (0.25).
caseforge_run(auto_factor_dielectric STATUS 1
              ARGS ${cf_scenes}/dielectric_auto_factor.scn ${cf_work}/auto_factor_dielectric/out.pcf
              OUTPUT_REGEX "${cf_invalid}" HTML_REGEX "<br>Factor : 0\\.7035712<br>")
caseforge_run(auto_factor_pbc_wave STATUS 1
              ARGS ${cf_scenes}/pbc_wave_auto_factor.scn ${cf_work}/auto_factor_pbc_wave/out.pcf
              OUTPUT_REGEX "${cf_invalid}" HTML_REGEX "<br>Factor : 0\\.24875<br>")

# A loss-tangent body (permittivity 4, tangent 0.01) over the band 1-3 GHz:
# the report gives the largest deviation of its Debye fit; without loss no
# fit is found and the report says so.
caseforge_run(loss_tangent_fit STATUS 1
              ARGS ${cf_scenes}/loss_tangent_fit.scn ${cf_work}/loss_tangent_fit/out.pcf
              OUTPUT_REGEX "${cf_invalid}"
              HTML_REGEX "<br>Dispersive Material : Disabled<br>Initialize loss tangent material with relative error as 0\\.01560547<br>")
caseforge_run(loss_tangent_fail STATUS 1
              ARGS ${cf_scenes}/loss_tangent_fail.scn ${cf_work}/loss_tangent_fail/out.pcf
              OUTPUT_REGEX "${cf_invalid}"
              HTML_REGEX "<br><font color=\"#ff0000\">Initialize loss tangent material fail</font><br>")

# A wave port whose current loop would leave the grid (its strip spans the
# whole width between two walls): refused by the validation, naming the
# port, before the solver would stop on it.
caseforge_run(wave_port_wall STATUS 1
              ARGS ${cf_scenes}/wave_port_wall.scn ${cf_work}/wave_port_wall/out.pcf
              OUTPUT_REGEX "${cf_invalid}"
              HTML_REGEX "<b><font color=\"#ff0000\">Wave port \"feed\" : the wave port's current loop point along y is 7, outside the grid's nodes 0 to 6: its conductor reaches the edge of the grid there</font></b><br>")

# A lumped port of negative resistance: refused by the validation, naming
# the port, before the solver would stop on it.
caseforge_run(lumped_port_negative STATUS 1
              ARGS ${cf_scenes}/lumped_port_negative.scn ${cf_work}/lumped_port_negative/out.pcf
              OUTPUT_REGEX "${cf_invalid}"
              HTML_REGEX "<b><font color=\"#ff0000\">Lumped port \"port\" : the lumped port's resistance -5 ohm is negative</font></b><br>")

# Two MeshPoints elements of one axis are appended (20 x cells); a
# lower-case direction adds nothing.
caseforge_run(meshpoints_appended STATUS 1
              ARGS ${cf_scenes}/meshpoints_split.scn ${cf_work}/meshpoints_appended/out.pcf
              OUTPUT_REGEX "${cf_invalid}"
              HTML_REGEX "<b>X-direction :</b><br>Number of Cells : 20<br>Max Cell Size : 1<br>Min Cell Size : 1<br>Max Ratio : 1<br><b>Y-direction")

# A report that cannot be written (a folder of that name): the message.
caseforge_run(report_not_writable STATUS 1 SETUP folder
              ARGS ${cf_scenes}/pml3.scn ${cf_work}/report_not_writable/out.pcf
              OUTPUT_REGEX "${cf_head}(Error: [^\n]*\n)+Validation ERROR\\.\nPlease check the validation\\.html\\.\n\nCannot write validation\\.html: [^\n]+\\.\n$")

# A run without an end (a step count of 0, or neither a step count nor the
# convergence check) is a validation error naming the element and its line:
# the report is written, and "Validation OK." never printed.
caseforge_run(time_step_zero STATUS 1
              ARGS ${cf_scenes}/cavity_steps0.scn ${cf_work}/time_step_zero/out.pcf
              OUTPUT_REGEX "${cf_head}Error: Time Step : 0 steps: element TimeStep \\(line 3\\), attribute \"value\"; a run takes at least 1\\.\nValidation ERROR\\.\nPlease check the validation\\.html\\.\n\n${cf_report_at}$"
              HTML_REGEX "<b><font color=\"#ff0000\">Time Step : 0 steps: element TimeStep \\(line 3\\), attribute \"value\"; a run takes at least 1</font></b><br>")
caseforge_run(no_convergent_condition STATUS 1
              ARGS ${cf_scenes}/cavity_noconv.scn ${cf_work}/no_convergent_condition/out.pcf
              OUTPUT_REGEX "${cf_head}Error: No end of the run: element TimeStep \\(line 3\\) and element Convergence \\(line 3\\) are disabled, so neither a step count nor a convergence condition ends it; enable one of them\\.\nValidation ERROR\\.\nPlease check the validation\\.html\\.\n\n${cf_report_at}$"
              HTML_REGEX "<b><font color=\"#ff0000\">No end of the run: element TimeStep \\(line 3\\) and element Convergence \\(line 3\\) are disabled")
# The command line's count replaces the project's: 0 stops the run ...
caseforge_run(command_line_steps_replace STATUS 1
              ARGS ${cf_scenes}/cavity.scn ${cf_work}/command_line_steps_replace/out.pcf 0
              OUTPUT_REGEX "${cf_head}Error: Time Step : 0 steps: the command line's count; a run takes at least 1\\.\nValidation ERROR\\.\nPlease check the validation\\.html\\.\n\n${cf_report_at}$")
# ... but does not enable TimeStep: with the convergence check the case file
# is written.
caseforge_run(command_line_steps_count_only STATUS 0 CASE_WRITTEN out.pcf
              ARGS ${cf_scenes}/bare_boxes_convergence.scn ${cf_work}/command_line_steps_count_only/out.pcf 0
              OUTPUT_REGEX "${cf_head}${cf_ok}([0-9]+%\n)*100%\n$")
# The valid cavity is handed to the writer: the case file and status 0, or,
# while the writer cannot write the source and the probe, its reason, the
# case-file line, status 1 and no case file.
caseforge_run(cavity_valid STATUS 0 SETUP old GOLDEN NONE CASE_WRITTEN out.pcf
              ARGS ${cf_scenes}/cavity.scn ${cf_work}/cavity_valid/out.pcf
              OUTPUT_REGEX "${cf_head}${cf_ok}(.*\n)?100%\n$")
# The same project with its case file in a folder that does not exist: the
# message and status 1, before any work.
caseforge_run(cavity_missing_folder STATUS 1
              ARGS ${cf_scenes}/cavity.scn ${cf_work}/cavity_missing_folder/none/out.pcf
              OUTPUT_REGEX "${cf_head}The folder [^\n]*/none of the case file [^\n]*/out\\.pcf does not exist\\.\n$")
# Without Coordinates: the warning, and the bodies are built (the source and
# the probe lie in the domain, so the project is valid).
set(cf_no_root "${cf_head}The project has no root coordinate system; every model is built in the global frame\\.\n${cf_ok}")
caseforge_run(no_coordinates STATUS 0 CASE_WRITTEN out.pcf
              ARGS ${cf_scenes}/cavity_nocoords.scn ${cf_work}/no_coordinates/out.pcf
              OUTPUT_REGEX "${cf_no_root}(.*\n)?100%\n$")
# A root whose tag differs in letter case: refused after reading, status 1.
caseforge_run(root_letter_case STATUS 1
              ARGS ${cf_scenes}/root_case.scn ${cf_work}/root_letter_case/out.pcf
              OUTPUT_REGEX "${cf_head}The project file [^\n]* is not a scene document of version 1\\.00\\.00\\.\n$")
# A project the writer takes: the case file and status 0.
caseforge_run(bare_boxes_written STATUS 0 CASE_WRITTEN out.pcf
              ARGS ${cf_scenes}/bare_boxes.scn ${cf_work}/bare_boxes_written/out.pcf
              OUTPUT_REGEX "${cf_head}${cf_ok}([0-9]+%\n)*100%\n$")

# A patch antenna whose ground and patch sheets lie on the faces of the
# substrate listed after them: the later model gives the material there, so
# caseforge warns for both sheets, naming the substrate (the case is still
# written as before: the later model wins).
set(cf_covered "Warning: model \"%s\": a conductor without thickness under the later model \"substrate\": 100\\.0 % of its area lies in or on that body, where the model listed later gives the material, and is no metal; list \"%s\" after \"substrate\" to keep it a conductor\\.\n")
string(REPLACE "%s" "ground" cf_covered_ground "${cf_covered}")
string(REPLACE "%s" "patch" cf_covered_patch "${cf_covered}")
caseforge_run(sheets_under_later_body STATUS 0 CASE_WRITTEN out.pcf
              ARGS ${cf_scenes}/patch_metal_first.scn ${cf_work}/sheets_under_later_body/out.pcf
              OUTPUT_REGEX "${cf_head}${cf_covered_ground}${cf_covered_patch}${cf_ok}([0-9]+%\n)*100%\n$")

# The case file of that project runs in the solver on two workers.
if(TARGET VEXO_Solver)
  add_test(NAME caseforge_bare_boxes_solver_np3
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/caseforge_solver_run.sh ${cf_work}/bare_boxes_solver
                   ${cf_scenes}/bare_boxes.scn $<TARGET_FILE:caseforge> $<TARGET_FILE:VEXO_Solver> 3)
  set_tests_properties(caseforge_bare_boxes_solver_np3 PROPERTIES TIMEOUT 540 PROCESSORS 3
                       PASS_REGULAR_EXPRESSION "caseforge_solver_run: ran to Finish"
                       FAIL_REGULAR_EXPRESSION "caseforge_solver_run: FAIL")
  # A sheet source with a 2 x 2 table of amplitudes and delays (record 117)
  # and a point probe run in the solver on two workers.
  add_test(NAME caseforge_sheet_source_solver_np3
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/caseforge_solver_run.sh ${cf_work}/sheet_source_solver
                   ${cf_scenes}/sheet_source.scn $<TARGET_FILE:caseforge> $<TARGET_FILE:VEXO_Solver> 3)
  set_tests_properties(caseforge_sheet_source_solver_np3 PROPERTIES TIMEOUT 540 PROCESSORS 3
                       PASS_REGULAR_EXPRESSION "caseforge_solver_run: ran to Finish"
                       FAIL_REGULAR_EXPRESSION "caseforge_solver_run: FAIL")
endif()
