# The owner exchange of the Huygens faces and the aperture output of the
# workers with process 0 on 1 to 5 workers, with fine and with coarse face
# samples; a worker block outside its face stops the job with a message.
# The collective traces of all processes must agree.
add_executable(aperture_probe ${CMAKE_CURRENT_LIST_DIR}/aperture_probe.cpp)
target_link_libraries(aperture_probe PRIVATE vexo_solver vexo_warnings)
foreach(np 2 3 4 5 6)
  math(EXPR workers "${np} - 1")
  foreach(mode fine coarse)
    vexo_add_mpi_test(NAME aperture_${mode}_np${np} NP ${np} TIMEOUT 120
                      OUTPUT_REGEX "aperture_probe ${mode} with ${workers} workers: as predicted"
                      COMMAND $<TARGET_FILE:aperture_probe> ${mode})
  endforeach()
endforeach()
vexo_add_mpi_test(NAME aperture_bad_descriptor_np3 NP 3 TIMEOUT 60 EXPECT_FAIL
                  OUTPUT_REGEX "Worker 0 sent the aperture block \\[2, 3\\] x \\[0, 1\\] outside the zmin face"
                  COMMAND $<TARGET_FILE:aperture_probe> baddescriptor)
