# Configures (and optionally builds) this project once more in a scratch directory with a build
# variant the main build does not use, so CI notices when that variant stops configuring:
#   cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -DVARIANT=<variant> [-DGENERATOR=<generator>]
#         [-DC_COMPILER=<cc>] [-DCXX_COMPILER=<c++>] [-DLIBCEF=<built libcef>]
#         [-DBUILD_TARGETS=<targets;...>] -P cmake/configure_check.cmake
# Variants:
#   tests-off  -DTAVREL_BUILD_TESTS=OFF against the stand-in runtime
#   cef-root   -DCEF_ROOT=<a fake CEF binary distribution> (test-support/fake-cef-distribution,
#              with the stand-in's headers; LIBCEF, a libcef built from the stand-in, goes into its
#              Release/ directory, which a build needs and a configure does not)
# The scratch build directory is configured afresh every time.
foreach(required SOURCE_DIR WORK_DIR VARIANT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "configure_check: ${required} is not set")
  endif()
endforeach()
if(NOT GENERATOR)
  set(GENERATOR Ninja)
endif()

set(buildDir ${WORK_DIR}/${VARIANT})
file(REMOVE_RECURSE ${buildDir})
set(args -S ${SOURCE_DIR} -B ${buildDir} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if(C_COMPILER)
  list(APPEND args -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
if(CXX_COMPILER)
  list(APPEND args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()

if(VARIANT STREQUAL "tests-off")
  list(APPEND args -DTAVREL_BUILD_TESTS=OFF)
elseif(VARIANT STREQUAL "cef-root")
  set(distribution ${WORK_DIR}/fake-cef-distribution)
  file(REMOVE_RECURSE ${distribution})
  file(COPY ${SOURCE_DIR}/test-support/fake-cef-distribution/ DESTINATION ${distribution})
  file(MAKE_DIRECTORY ${distribution}/Release ${distribution}/Debug
    ${distribution}/Resources/locales)
  if(LIBCEF)
    file(COPY ${LIBCEF} DESTINATION ${distribution}/Release)
  endif()
  list(APPEND args -DCEF_ROOT=${distribution}
    -DTAVREL_FAKE_CEF_INCLUDE_PATH=${SOURCE_DIR}/cef-standin/include)
else()
  message(FATAL_ERROR "configure_check: unknown variant ${VARIANT}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} ${args} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configure_check: the ${VARIANT} variant does not configure (${result})")
endif()
if(BUILD_TARGETS)
  set(targetArgs "")
  foreach(target ${BUILD_TARGETS})
    list(APPEND targetArgs --target ${target})
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${buildDir} -j 2 ${targetArgs}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configure_check: the ${VARIANT} variant does not build (${result})")
  endif()
  message(STATUS "configure_check: the ${VARIANT} variant configures and builds")
else()
  message(STATUS "configure_check: the ${VARIANT} variant configures")
endif()
