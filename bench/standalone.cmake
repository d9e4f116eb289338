# tavrel-standalone: request round trips and 1920x1080 frame delivery against the bare pipe and
# memcpy limits measured in the same run. Prints figures; never fails.
if(TAVREL_BUILD_BENCH AND TARGET tavrel_standalone_host)
  add_executable(standalone_bench ${CMAKE_CURRENT_LIST_DIR}/standalone_bench.cpp)
  target_link_libraries(standalone_bench PRIVATE tavrel_standalone_host tavrel_standalone_units)
  add_dependencies(standalone_bench tavrel-standalone)
  set_target_properties(standalone_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
