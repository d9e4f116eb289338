# Checks that the constants crossing the protocol, JNI and the Java API are CEF's:
#   cmake -DCEF_API_DIR=<CEF's include/ and cmake/> -DSTANDIN_INCLUDE=<the stand-in's include dir>
#         -DCXX=<compiler> -DWORK_DIR=<scratch> [-DJAVA=<java> -DJAVA_CLASS_PATH=<jars>]
#         -P cmake/cef_api_constants_check.cmake
# Every enumerator of every `typedef enum` of the stand-in's headers (event flags, mouse buttons,
# key event types, menu ids, context-menu flags, dialog types, file-dialog modes, window-open
# dispositions, paint element types, cursor types, error codes, log severities and the rest) is
# printed by one small program built twice, against CEF's headers and against the stand-in's; the
# two must agree, and a name CEF does not have fails the CEF build. With JAVA, the Java API's
# constants (tarnwick.cef.testing.CefConstantsDump: "<CEF name> <value> <Java name>" lines) must
# have the value CEF gives their CEF name.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/cef_api_script.cmake)
cef_api_check_start(cef_api_constants_check CEF_API_DIR STANDIN_INCLUDE CXX WORK_DIR)

file(GLOB_RECURSE headers RELATIVE "${STANDIN_INCLUDE}" "${STANDIN_INCLUDE}/include/*.h")
list(SORT headers)
set(program "#include <cstdio>\n")
set(prints "")
set(names "")
foreach(header ${headers})
  file(READ "${STANDIN_INCLUDE}/${header}" text)
  # Comments would hide or fake enumerators.
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "typedef enum[^{]*{[^}]*}[^;]*;" enums "${text}")
  if(NOT enums)
    continue()
  endif()
  string(APPEND program "#include \"${header}\"\n")
  foreach(enum IN LISTS enums)
    string(REGEX MATCH "{([^}]*)}" body "${enum}")
    string(REGEX MATCHALL "[A-Z][A-Z0-9_]*[ \t\n]*(=[^,]*)?(,|$)" entries "${CMAKE_MATCH_1}")
    foreach(entry IN LISTS entries)
      string(REGEX MATCH "^[A-Z][A-Z0-9_]*" name "${entry}")
      list(APPEND names ${name})
      string(APPEND prints
        "  std::printf(\"%s %lld\\n\", \"${name}\", static_cast<long long>(${name}));\n")
    endforeach()
  endforeach()
endforeach()
list(LENGTH names count)
string(APPEND program "int main() {\n${prints}  return 0;\n}\n")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/constants.cpp" "${program}")

# Builds and runs the program against `include`; `var` gets "NAME value" lines.
function(print_constants var label include)
  set(binary "${WORK_DIR}/constants-${label}")
  execute_process(COMMAND "${CXX}" -std=c++20 -I${include} -o "${binary}" "${WORK_DIR}/constants.cpp"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message("${output}")
    message(FATAL_ERROR "the stand-in's constants do not all exist in ${label}'s headers "
      "(${include}); the compiler names the missing ones above")
  endif()
  execute_process(COMMAND "${binary}" RESULT_VARIABLE result OUTPUT_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the constants program built against ${label}'s headers failed (${result})")
  endif()
  set(${var} "${output}" PARENT_SCOPE)
endfunction()

print_constants(cefLines CEF "${CEF_API_DIR}")
print_constants(standinLines stand-in "${STANDIN_INCLUDE}")
string(REGEX MATCHALL "[^\n]+" cefLines "${cefLines}")
string(REGEX MATCHALL "[^\n]+" standinLines "${standinLines}")
foreach(line IN LISTS cefLines)
  string(REPLACE " " ";" pair "${line}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  set(cef_${name} "${value}")
  # The Java API's names may split words CEF's join.
  string(REPLACE "_" "" joined "${name}")
  set(cefJoined_${joined} "${name}")
endforeach()

set(differences "")
foreach(line IN LISTS standinLines)
  string(REPLACE " " ";" pair "${line}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  if(NOT cef_${name} STREQUAL value)
    string(APPEND differences "  ${name}: stand-in ${value}, CEF ${cef_${name}}\n")
  endif()
endforeach()

set(javaCount 0)
if(JAVA)
  execute_process(COMMAND "${JAVA}" -cp "${JAVA_CLASS_PATH}" tarnwick.cef.testing.CefConstantsDump
    RESULT_VARIABLE result OUTPUT_VARIABLE javaLines ERROR_VARIABLE javaError)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the Java constants could not be listed (${result}): ${javaError}")
  endif()
  string(REGEX MATCHALL "[^\n]+" javaLines "${javaLines}")
  foreach(line IN LISTS javaLines)
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 0 name)
    list(GET fields 1 value)
    list(GET fields 2 javaName)
    math(EXPR javaCount "${javaCount} + 1")
    string(REPLACE "_" "" joined "${name}")
    if(DEFINED cefJoined_${joined})
      set(name "${cefJoined_${joined}}")
    endif()
    if(NOT DEFINED cef_${name})
      string(APPEND differences "  ${javaName}: ${value}, but the stand-in has no ${name}\n")
    elseif(NOT cef_${name} STREQUAL value)
      string(APPEND differences "  ${javaName}: Java ${value}, CEF ${cef_${name}} (${name})\n")
    endif()
  endforeach()
endif()

if(differences)
  message(FATAL_ERROR "constants that are not CEF's:\n${differences}")
endif()
message(STATUS "${count} constants of the stand-in and ${javaCount} of the Java API have CEF's values")
