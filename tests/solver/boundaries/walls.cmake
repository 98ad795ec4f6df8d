# Walls and absorbers across subdomains: the same case stepped on one box
# (process 0) and on the boxes of a division (the workers) must give the
# same fields, layers included.
add_executable(walls_probe ${CMAKE_CURRENT_LIST_DIR}/walls_probe.cpp)
target_link_libraries(walls_probe PRIVATE vexo_solver vexo_warnings)
foreach(d x2:3 y2:3 z2:3 xy4:5)
  string(REPLACE ":" ";" pair ${d})
  list(GET pair 0 division)
  list(GET pair 1 np)
  vexo_add_mpi_test(NAME walls_${division} NP ${np} TIMEOUT 60
                    OUTPUT_REGEX "same fields"
                    COMMAND $<TARGET_FILE:walls_probe> ${division})
  # One thread per process: the processes share the cores.
  set_property(TEST walls_${division} APPEND PROPERTY ENVIRONMENT OMP_NUM_THREADS=1)
endforeach()
