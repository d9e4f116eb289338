# Bytes served by a resource handler against the same bytes from a file URL, on a real page
# in-process. Run <build>/bench/resource_bench [megabytes] [rounds].
if(TAVREL_BUILD_BENCH AND TARGET tavrel_jar)
  include(UseJava)  # its settings are per directory
  add_jar(tavrel_resource_bench_jar
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/java_resource/tarnwick/cef/bench/ResourceBench.java
    INCLUDE_JARS tavrel_jar
    OUTPUT_NAME resource_bench
    OUTPUT_DIR ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(tavrel_resource_bench_jar tavrel tavrel-standalone tavrel-helper)
  get_target_property(TAVREL_JAR tavrel_jar JAR_FILE)
  set(RESOURCE_BENCH_JAVA ${Java_JAVA_EXECUTABLE})
  set(RESOURCE_BENCH_CLASSPATH ${TAVREL_JAR}:${CMAKE_BINARY_DIR}/bench/resource_bench.jar)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/resource_bench.sh.in ${CMAKE_BINARY_DIR}/bench/resource_bench
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endif()
