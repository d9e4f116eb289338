# The checks that the product code is written against CEF's real API (a CEF release's headers,
# TAVREL_CEF_API_DIR, laid out as a distribution: include/ and cmake/):
#   build.cef_api_compile_linux    every product translation unit compiles against CEF's headers
#   build.cef_api_compile_windows  the same for the Windows build, with the mingw cross compiler
#   build.cef_api_constants        every constant the stand-in defines has CEF's value, and so has
#                                  every CEF constant the Java API names
# Included at the end of the top-level CMakeLists, once the product targets exist. Without CEF's
# headers (a checkout without them) the checks say so and are skipped; they never fail the build.

set(TAVREL_CEF_API_DIR "${CMAKE_SOURCE_DIR}/../shared/cef-api" CACHE PATH
  "CEF's own headers and CMake files of one release, which the product code must compile against")
get_filename_component(cefApiDir "${TAVREL_CEF_API_DIR}" ABSOLUTE)
set(checkDir ${CMAKE_BINARY_DIR}/cef-api-checks)
if(NOT EXISTS "${cefApiDir}/include/cef_version.h")
  message(STATUS "CEF's headers not found in ${cefApiDir}: the CEF API checks will be skipped")
endif()

# The product's translation units: the sources of every target of the product directories, apart
# from their tests. Each target's block of the units file holds its sources and, evaluated when the
# build is generated, its include directories and definitions (with those of what it links).
set(unitsContent "")
foreach(dir native-shared native-jni native-standalone native-helper)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sourceDir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(units "")
    foreach(source ${sources})
      if(source MATCHES "\\$<" OR NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${sourceDir}")
      if(source MATCHES "/src/test/")
        continue()
      endif()
      list(APPEND units "${source}")
    endforeach()
    if(units)
      string(APPEND unitsContent
        "UNITS ${units}\n"
        "INCLUDES $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\n"
        "DEFINES $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>\n")
    endif()
  endforeach()
endforeach()
file(GENERATE OUTPUT ${checkDir}/units.txt CONTENT "${unitsContent}")

find_program(TAVREL_NINJA NAMES ninja ninja-build)
find_program(TAVREL_MINGW_CXX x86_64-w64-mingw32-g++-posix)
set(checkArgs -DCEF_API_DIR=${cefApiDir} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
  -DSTANDIN_INCLUDE=${CMAKE_SOURCE_DIR}/cef-standin/include -DNINJA=${TAVREL_NINJA})

foreach(platform linux windows)
  if(platform STREQUAL "linux")
    set(compiler ${CMAKE_CXX_COMPILER})
  else()
    set(compiler ${TAVREL_MINGW_CXX})
  endif()
  add_test(NAME build.cef_api_compile_${platform}
    COMMAND ${CMAKE_COMMAND} ${checkArgs} -DPLATFORM=${platform} -DCXX=${compiler}
      -DUNITS_FILE=${checkDir}/units.txt -DWORK_DIR=${checkDir}/${platform}
      -P ${CMAKE_SOURCE_DIR}/cmake/cef_api_compile_check.cmake)
  set_tests_properties(build.cef_api_compile_${platform} PROPERTIES
    LABELS "unit;build" TIMEOUT 1800 SKIP_REGULAR_EXPRESSION "CEF API check skipped:")
endforeach()

set(javaDumpArgs "")
if(TARGET tavrel_java_tests)
  get_target_property(tavrelJar tavrel_jar JAR_FILE)
  get_target_property(tavrelTestsJar tavrel_java_tests JAR_FILE)
  set(javaDumpArgs -DJAVA=${Java_JAVA_EXECUTABLE} "-DJAVA_CLASS_PATH=${tavrelJar}:${tavrelTestsJar}")
endif()
add_test(NAME build.cef_api_constants
  COMMAND ${CMAKE_COMMAND} ${checkArgs} -DCXX=${CMAKE_CXX_COMPILER} ${javaDumpArgs}
    -DWORK_DIR=${checkDir}/constants -P ${CMAKE_SOURCE_DIR}/cmake/cef_api_constants_check.cmake)
set_tests_properties(build.cef_api_constants PROPERTIES
  LABELS "unit;build" TIMEOUT 300 SKIP_REGULAR_EXPRESSION "CEF API check skipped:")
