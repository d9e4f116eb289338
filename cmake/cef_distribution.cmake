# Builds against a real CEF binary distribution: CEF_ROOT names its top directory. The target `cef`
# then stands for libcef plus the wrapper library built from the same distribution (their API hashes
# must match), exactly as the stand-in's target does.
list(APPEND CMAKE_MODULE_PATH "${CEF_ROOT}/cmake")
find_package(CEF REQUIRED)
add_subdirectory(${CEF_LIBCEF_DLL_WRAPPER_PATH} libcef_dll_wrapper)

add_library(cef INTERFACE)
target_include_directories(cef INTERFACE ${CEF_INCLUDE_PATH})
target_compile_definitions(cef INTERFACE ${CEF_COMPILER_DEFINES})
if(WIN32)
  target_link_libraries(cef INTERFACE libcef_dll_wrapper
    "$<IF:$<CONFIG:Debug>,${CEF_LIB_DEBUG},${CEF_LIB_RELEASE}>" ${CEF_STANDARD_LIBS})
else()
  target_link_libraries(cef INTERFACE libcef_dll_wrapper
    "$<IF:$<CONFIG:Debug>,${CEF_LIB_DEBUG},${CEF_LIB_RELEASE}>")
endif()

# Copy the distribution's binaries and resources into the extraction directory.
file(GLOB CEF_DIST_FILES "${CEF_ROOT}/$<IF:$<CONFIG:Debug>,Debug,Release>/*")
add_custom_target(cef_dist_files ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CEF_ROOT}/Release" "${TAVREL_DIST_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CEF_ROOT}/Resources" "${TAVREL_DIST_DIR}")
