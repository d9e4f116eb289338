# The start of the CEF API check scripts (cef_api_*_check.cmake, run with cmake -P): stops the
# script named `check` when one of the variables it needs is unset, and ends it with the message
# CTest reads as "skipped" when CEF_API_DIR holds no CEF headers.
macro(cef_api_check_start check)
  foreach(required ${ARGN})
    if(NOT DEFINED ${required})
      message(FATAL_ERROR "${check}: ${required} is not set")
    endif()
  endforeach()
  if(NOT EXISTS "${CEF_API_DIR}/include/cef_version.h")
    message(STATUS "CEF API check skipped: no CEF headers in ${CEF_API_DIR}")
    return()
  endif()
endmacro()
