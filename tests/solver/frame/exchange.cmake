# Neighbour exchanges: the same case stepped on one box (process 0) and on
# the boxes of a division (the workers) must give the same fields.
add_executable(exchange_probe ${CMAKE_CURRENT_LIST_DIR}/exchange_probe.cpp)
target_link_libraries(exchange_probe PRIVATE vexo_solver vexo_warnings)
foreach(c vacuum dielectric pec)
  foreach(d x2:3 z2:3 x3:4 xy4:5 x2periodic:3 x1periodic:2)
    string(REPLACE ":" ";" pair ${d})
    list(GET pair 0 division)
    list(GET pair 1 np)
    vexo_add_mpi_test(NAME exchange_${c}_${division} NP ${np} TIMEOUT 60
                      OUTPUT_REGEX "same fields"
                      COMMAND $<TARGET_FILE:exchange_probe> ${c} ${division})
  endforeach()
endforeach()
# The material exchanges of the shared planes on their own (four boxes
# around one edge line, each side with its own material).
vexo_add_mpi_test(NAME exchange_materials_xy4 NP 5 TIMEOUT 60
                  OUTPUT_REGEX "same fields on the shared planes"
                  COMMAND $<TARGET_FILE:exchange_probe> materials xy4)
