# Page-to-Java query round trips on a real page through the Java API in both modes, beside the
# title-and-executeJavaScript round trip on the same page. Run <build>/bench/query_bench [count].
if(TAVREL_BUILD_BENCH AND TARGET tavrel_jar)
  include(UseJava)  # its settings are per directory
  add_jar(tavrel_query_bench_jar
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/java_query/tarnwick/cef/bench/QueryBench.java
    INCLUDE_JARS tavrel_jar
    OUTPUT_NAME query_bench
    OUTPUT_DIR ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(tavrel_query_bench_jar tavrel tavrel-standalone tavrel-helper)
  get_target_property(TAVREL_JAR tavrel_jar JAR_FILE)
  set(QUERY_BENCH_JAVA ${Java_JAVA_EXECUTABLE})
  set(QUERY_BENCH_CLASSPATH ${TAVREL_JAR}:${CMAKE_BINARY_DIR}/bench/query_bench.jar)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/query_bench.sh.in ${CMAKE_BINARY_DIR}/bench/query_bench
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endif()
