# Builds against a real CEF binary distribution: CEF_ROOT names its top directory, laid out as CEF
# ships it (cmake/FindCEF.cmake with cef_variables.cmake and cef_macros.cmake, include/,
# libcef_dll/, Release/ and Debug/ with the binaries, Resources/). The target `cef` then stands for
# libcef plus the wrapper library built from the same distribution (their API hashes must match),
# exactly as the stand-in's target does. CTest configures against CEF's own CMake files and headers
# with stub binaries (build.configure_cef-root); the README says how a Windows developer uses it.

# CEF's headers, and so its wrapper library, need C++20 (CEF's own CMake asks for it too).
set(CMAKE_CXX_STANDARD 20)

# The system hands CEF no sandbox information, so the distribution's sandbox library is not needed.
set(USE_SANDBOX OFF CACHE BOOL "Link CEF's sandbox library (the system runs without one)")

list(APPEND CMAKE_MODULE_PATH "${CEF_ROOT}/cmake")
find_package(CEF REQUIRED)

if(MSVC)
  # CEF's CMake builds the wrapper with the C runtime named by CEF_RUNTIME_LIBRARY_FLAG (static /MT by
  # default). Objects built against another runtime do not link with it (LNK2038), so every target of
  # this build uses the same one. Set before any target exists.
  if(CEF_RUNTIME_LIBRARY_FLAG MATCHES "^/MD")
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>DLL")
  else()
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
endif()

add_subdirectory(${CEF_LIBCEF_DLL_WRAPPER_PATH} libcef_dll_wrapper)

# CEF's Windows defines include _HAS_EXCEPTIONS=0 for its own code. The system's code reports bad
# input through standard exceptions (std::stoi and friends, the frame buffer's failures), which that
# define would turn into process aborts, so it is not passed on.
set(TAVREL_CEF_DEFINES ${CEF_COMPILER_DEFINES})
list(FILTER TAVREL_CEF_DEFINES EXCLUDE REGEX "^_HAS_EXCEPTIONS=")

add_library(cef INTERFACE)
target_include_directories(cef INTERFACE ${CEF_INCLUDE_PATH})
target_compile_definitions(cef INTERFACE ${TAVREL_CEF_DEFINES}
  $<$<CONFIG:Debug>:${CEF_COMPILER_DEFINES_DEBUG}>
  $<$<NOT:$<CONFIG:Debug>>:${CEF_COMPILER_DEFINES_RELEASE}>)
target_link_libraries(cef INTERFACE libcef_dll_wrapper
  "$<IF:$<CONFIG:Debug>,${CEF_LIB_DEBUG},${CEF_LIB_RELEASE}>" ${CEF_STANDARD_LIBS})

# The distribution's binaries (Debug or Release, chosen when the build runs, so a multi-configuration
# generator copies the right ones) and its resources go into the extraction directory.
set(cefBinaryDir "$<IF:$<CONFIG:Debug>,${CEF_BINARY_DIR_DEBUG},${CEF_BINARY_DIR_RELEASE}>")
set(copyCommands "")
foreach(name ${CEF_BINARY_FILES})
  if(IS_DIRECTORY "${CEF_BINARY_DIR_RELEASE}/${name}" OR IS_DIRECTORY "${CEF_BINARY_DIR_DEBUG}/${name}")
    list(APPEND copyCommands
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${cefBinaryDir}/${name}" "${TAVREL_DIST_DIR}/${name}")
  else()
    list(APPEND copyCommands
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${cefBinaryDir}/${name}" "${TAVREL_DIST_DIR}")
  endif()
endforeach()
foreach(name ${CEF_RESOURCE_FILES})
  if(IS_DIRECTORY "${CEF_RESOURCE_DIR}/${name}")
    list(APPEND copyCommands
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${CEF_RESOURCE_DIR}/${name}" "${TAVREL_DIST_DIR}/${name}")
  else()
    list(APPEND copyCommands
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CEF_RESOURCE_DIR}/${name}" "${TAVREL_DIST_DIR}")
  endif()
endforeach()
add_custom_target(cef_dist_files ALL ${copyCommands} VERBATIM)
