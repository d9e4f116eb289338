# Frame delivery into Java at 1920x1080 through the JNI render handler, beside a bare memcpy of the
# same frame, and 2000 frames with a 64 MB direct-memory limit. Run <build>/bench/jni_bench.
if(TAVREL_BUILD_BENCH AND TARGET tavrel_jni_objects AND TARGET tavrel_jar)
  add_library(tavrel_jni_bench SHARED
    ${CMAKE_CURRENT_LIST_DIR}/jni_frames.cpp $<TARGET_OBJECTS:tavrel_jni_objects>)
  target_link_libraries(tavrel_jni_bench PRIVATE tavrel_jni_objects)
  set_target_properties(tavrel_jni_bench PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH ${TAVREL_DIST_DIR})

  include(UseJava)  # its settings are per directory
  add_jar(tavrel_jni_bench_jar
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/jni_java/tarnwick/cef/bench/JniFrameBench.java
    INCLUDE_JARS tavrel_jar
    OUTPUT_NAME jni_bench
    OUTPUT_DIR ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(tavrel_jni_bench_jar tavrel_jni_bench tavrel)

  get_target_property(TAVREL_JAR tavrel_jar JAR_FILE)
  set(JNI_BENCH_JAVA ${Java_JAVA_EXECUTABLE})
  set(JNI_BENCH_CLASSPATH ${TAVREL_JAR}:${CMAKE_BINARY_DIR}/bench/jni_bench.jar)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/jni_bench.sh.in ${CMAKE_BINARY_DIR}/bench/jni_bench
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endif()
