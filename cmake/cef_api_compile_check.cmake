# Compiles every product translation unit (-std=c++20 -fsyntax-only) against CEF's own headers in
# place of the stand-in's, for one platform, and fails on any error:
#   cmake -DCEF_API_DIR=<CEF's include/ and cmake/> -DPLATFORM=linux|windows -DCXX=<compiler>
#         -DUNITS_FILE=<units.txt of the build> -DWORK_DIR=<scratch> -DSOURCE_DIR=<source>
#         -DSTANDIN_INCLUDE=<the stand-in's include directory> -DNINJA=<ninja>
#         -P cmake/cef_api_compile_check.cmake
# UNITS_FILE (cmake/cef_api_checks.cmake) lists the Linux build's units per target with the
# target's include directories and definitions. The Windows units are derived from them the way the
# product's CMake chooses its platform files: a unit ending in _posix.cpp stands for its _win.cpp
# counterpart (none: no unit), and every *_win.cpp beside a unit is one. The compiles run in
# parallel under ninja, which also skips units unchanged since they last passed.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/cef_api_script.cmake)
cef_api_check_start(cef_api_compile_check
  CEF_API_DIR PLATFORM UNITS_FILE WORK_DIR SOURCE_DIR STANDIN_INCLUDE)
if(NOT CXX OR NOT EXISTS "${CXX}")
  message(STATUS "CEF API check skipped: no ${PLATFORM} compiler (${CXX})")
  return()
endif()
if(NOT NINJA OR NOT EXISTS "${NINJA}")
  message(FATAL_ERROR "cef_api_compile_check: ninja is needed (scripts/setup.sh installs it)")
endif()

# CEF's compiler definitions for the platform (cef_variables.cmake), as cmake/cef_distribution.cmake
# passes them on: without _HAS_EXCEPTIONS=0.
set(cefDefines __STDC_CONSTANT_MACROS __STDC_FORMAT_MACROS NDEBUG)
if(PLATFORM STREQUAL "windows")
  list(APPEND cefDefines WIN32 _WIN32 _WINDOWS UNICODE _UNICODE WINVER=0x0A00 _WIN32_WINNT=0x0A00
    NTDDI_VERSION=NTDDI_WIN10_FE NOMINMAX WIN32_LEAN_AND_MEAN _NDEBUG)
else()
  list(APPEND cefDefines _FILE_OFFSET_BITS=64)
endif()

file(STRINGS "${UNITS_FILE}" lines)
set(units "")
set(blocks 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^UNITS (.*)$")
    math(EXPR blocks "${blocks} + 1")
    set(unitsOf${blocks} "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^INCLUDES ?(.*)$")
    set(includesOf${blocks} "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^DEFINES ?(.*)$")
    set(definesOf${blocks} "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(blocks EQUAL 0)
  message(FATAL_ERROR "cef_api_compile_check: ${UNITS_FILE} names no translation unit")
endif()

function(escape_ninja var text)
  string(REPLACE "$" "$$" text "${text}")
  string(REPLACE ":" "$:" text "${text}")
  string(REPLACE " " "$ " text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

string(CONCAT ninjaFile "rule syntax\n"
  "  command = ${CXX} -std=c++20 -fsyntax-only $flags -MD -MT $out -MF $out.d $in && touch $out\n"
  "  depfile = $out.d\n  deps = gcc\n  description = $in\n")
set(seen "")
set(count 0)
foreach(block RANGE 1 ${blocks})
  set(blockUnits "")
  foreach(unit IN LISTS unitsOf${block})
    if(PLATFORM STREQUAL "windows")
      get_filename_component(unitDir "${unit}" DIRECTORY)
      if(unit MATCHES "_posix\\.cpp$")
        string(REGEX REPLACE "_posix\\.cpp$" "_win.cpp" unit "${unit}")
        if(NOT EXISTS "${unit}")
          continue()
        endif()
      endif()
      file(GLOB besides "${unitDir}/*_win.cpp")
      list(APPEND blockUnits ${besides})
    elseif(unit MATCHES "_win\\.cpp$")
      continue()
    endif()
    list(APPEND blockUnits "${unit}")
  endforeach()

  set(flags "")
  foreach(define IN LISTS cefDefines definesOf${block})
    string(APPEND flags " -D${define}")
  endforeach()
  foreach(include IN LISTS includesOf${block})
    if(include STREQUAL STANDIN_INCLUDE)
      set(include "${CEF_API_DIR}")
    elseif(PLATFORM STREQUAL "windows" AND include MATCHES "/include/linux$")
      # The JDK's platform header: the project carries Windows' own.
      set(include "${SOURCE_DIR}/native-jni/include/win32")
    endif()
    string(APPEND flags " -I${include}")
  endforeach()

  foreach(unit IN LISTS blockUnits)
    if(unit IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${unit}")
    math(EXPR count "${count} + 1")
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${unit}")
    string(REGEX REPLACE "[/.]" "_" stamp "${relative}")
    escape_ninja(unitPath "${unit}")
    string(APPEND ninjaFile "build ${stamp}.ok: syntax ${unitPath}\n  flags =${flags}\n")
  endforeach()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
# Rewritten only when it changes, so units that passed with the same flags are not compiled again.
file(CONFIGURE OUTPUT "${WORK_DIR}/build.ninja" CONTENT "${ninjaFile}" @ONLY)
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND "${NINJA}" -C "${WORK_DIR}" -k 0 -j ${cores}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  string(REGEX MATCHALL "FAILED: [^\n]*" failed "${output}")
  list(LENGTH failed failures)
  message("${output}")
  message(FATAL_ERROR "${failures} of ${count} product translation units do not compile for "
    "${PLATFORM} against CEF's headers in ${CEF_API_DIR}")
endif()
message(STATUS "all ${count} product translation units compile for ${PLATFORM} against CEF's "
  "headers in ${CEF_API_DIR}")
