# Frames per second and click-to-frame latency of an animated 1280x720 page through the Java API in
# both modes (chromium engine), beside Chromium's own screencast of the same page read off its
# DevTools pipe (chromium_raw_screencast). Run <build>/bench/java_host_bench.
if(TAVREL_BUILD_BENCH AND TARGET tavrel_jar)
  include(UseJava)  # its settings are per directory
  add_jar(tavrel_java_host_bench_jar
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/java_host/tarnwick/cef/bench/HostFrameBench.java
    INCLUDE_JARS tavrel_jar
    OUTPUT_NAME java_host_bench
    OUTPUT_DIR ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(tavrel_java_host_bench_jar tavrel tavrel-standalone tavrel-helper)
  if(TARGET chromium_raw_screencast)
    add_dependencies(tavrel_java_host_bench_jar chromium_raw_screencast)
  endif()

  get_target_property(TAVREL_JAR tavrel_jar JAR_FILE)
  set(JAVA_HOST_BENCH_JAVA ${Java_JAVA_EXECUTABLE})
  set(JAVA_HOST_BENCH_CLASSPATH ${TAVREL_JAR}:${CMAKE_BINARY_DIR}/bench/java_host_bench.jar)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/java_host_bench.sh.in
    ${CMAKE_BINARY_DIR}/bench/java_host_bench
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endif()
