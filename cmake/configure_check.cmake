# Configures (and optionally builds) this project once more in a scratch directory with a build
# variant the main build does not use, so CI notices when that variant stops configuring:
#   cmake -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -DVARIANT=<variant> [-DGENERATOR=<generator>]
#         [-DC_COMPILER=<cc>] [-DCXX_COMPILER=<c++>] [-DCEF_API_DIR=<CEF's include/ and cmake/>]
#         [-DBUILD_TARGETS=<targets;...>] -P cmake/configure_check.cmake
# Variants:
#   tests-off  -DTAVREL_BUILD_TESTS=OFF against the stand-in runtime
#   cef-root   -DCEF_ROOT=<a CEF binary distribution's layout made of CEF's own files and stubs>:
#              cmake/ (FindCEF.cmake, cef_variables.cmake, cef_macros.cmake) and include/ from
#              CEF_API_DIR (CEF's headers and CMake files of one release), libcef_dll/ from
#              test-support/fake-cef-distribution (a stub wrapper target), and empty Release/,
#              Debug/ and Resources/: everything but the real binaries, which a configure does not
#              need (a build stops at them). With BUILD_TARGETS=tavrel_core;... the product sources
#              are compiled in it too. Without CEF_API_DIR's headers the variant is skipped.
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
  if(NOT CEF_API_DIR OR NOT EXISTS "${CEF_API_DIR}/cmake/FindCEF.cmake")
    message(STATUS "configure check skipped: no CEF headers and CMake files in \"${CEF_API_DIR}\"")
    return()
  endif()
  set(distribution ${WORK_DIR}/cef-distribution)
  file(REMOVE_RECURSE ${distribution})
  file(COPY ${CEF_API_DIR}/cmake ${CEF_API_DIR}/include DESTINATION ${distribution})
  file(COPY ${SOURCE_DIR}/test-support/fake-cef-distribution/libcef_dll DESTINATION ${distribution})
  file(MAKE_DIRECTORY ${distribution}/Release ${distribution}/Debug ${distribution}/Resources)
  list(APPEND args -DCEF_ROOT=${distribution})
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
