# A stand-in for a CEF binary distribution's FindCEF.cmake: exactly the variables
# cmake/cef_distribution.cmake reads, with the stand-in runtime's headers as the distribution's
# headers and Release/ holding a libcef built from the stand-in (put there by whoever builds against
# this layout; configuring alone does not need it). Used by the configure checks of the build
# (cmake/configure_check.cmake); a real distribution's FindCEF sets these and more.
get_filename_component(CEF_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT DEFINED TAVREL_FAKE_CEF_INCLUDE_PATH)
  message(FATAL_ERROR "fake CEF distribution: TAVREL_FAKE_CEF_INCLUDE_PATH is not set")
endif()
set(CEF_INCLUDE_PATH "${TAVREL_FAKE_CEF_INCLUDE_PATH}")
set(CEF_LIBCEF_DLL_WRAPPER_PATH "${CEF_ROOT}/libcef_dll")
set(CEF_BINARY_DIR_DEBUG "${CEF_ROOT}/Debug")
set(CEF_BINARY_DIR_RELEASE "${CEF_ROOT}/Release")
set(CEF_RESOURCE_DIR "${CEF_ROOT}/Resources")
if(WIN32)
  set(CEF_LIB_DEBUG "${CEF_BINARY_DIR_DEBUG}/libcef.lib")
  set(CEF_LIB_RELEASE "${CEF_BINARY_DIR_RELEASE}/libcef.lib")
  set(CEF_BINARY_FILES libcef.dll)
else()
  set(CEF_LIB_DEBUG "${CEF_BINARY_DIR_DEBUG}/libcef.so")
  set(CEF_LIB_RELEASE "${CEF_BINARY_DIR_RELEASE}/libcef.so")
  set(CEF_BINARY_FILES libcef.so)
endif()
set(CEF_RESOURCE_FILES locales)
set(CEF_COMPILER_DEFINES "")
set(CEF_COMPILER_DEFINES_DEBUG "")
set(CEF_COMPILER_DEFINES_RELEASE "")
set(CEF_STANDARD_LIBS "")
set(CEF_FOUND TRUE)
