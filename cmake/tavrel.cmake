# Shared helpers of the build.

# Puts a deliverable into the extraction directory, finding libcef beside itself as CEF's binaries do
# ($ORIGIN rpath on Linux; Windows looks beside the executable anyway). The generator expression
# keeps multi-configuration generators (Visual Studio) from adding a Debug/ or Release/ directory.
function(tavrel_dist_target target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY $<1:${TAVREL_DIST_DIR}>
    LIBRARY_OUTPUT_DIRECTORY $<1:${TAVREL_DIST_DIR}>
    BUILD_RPATH "\$ORIGIN"
    INSTALL_RPATH "\$ORIGIN")
  get_target_property(type ${target} TYPE)
  if(WIN32 AND type STREQUAL "EXECUTABLE")
    tavrel_windows_manifest(${target})
  endif()
endfunction()

# Embeds cmake/windows/tavrel.manifest (Windows 10+ compatibility) in a Windows executable: as a
# manifest source for MSVC's linker, as a resource for mingw-w64.
function(tavrel_windows_manifest target)
  set(manifest ${CMAKE_SOURCE_DIR}/cmake/windows/tavrel.manifest)
  if(MSVC)
    target_sources(${target} PRIVATE ${manifest})
  else()
    set(TAVREL_MANIFEST ${manifest})
    configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/manifest.rc.in
      ${CMAKE_BINARY_DIR}/manifest.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/manifest.rc)
  endif()
endfunction()

# tavrel_target_path(<var> <path>): `path` as the programs of this build see it. A Windows build
# cross-built on Linux runs under Wine, whose drive Z: is the Linux root.
function(tavrel_target_path var path)
  if(WIN32 AND CMAKE_HOST_UNIX)
    set(${var} "Z:${path}" PARENT_SCOPE)
  else()
    set(${var} "${path}" PARENT_SCOPE)
  endif()
endfunction()

# Where the test programs find the build's outputs, as compile definitions.
function(tavrel_test_definitions target)
  tavrel_target_path(distDir ${TAVREL_DIST_DIR})
  tavrel_target_path(sourceDir ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    TAVREL_DIST_DIR="${distDir}"
    TAVREL_SOURCE_DIR="${sourceDir}"
    TAVREL_EXECUTABLE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}")
endfunction()

# tavrel_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>])
# One GoogleTest executable. Every TEST is discovered as its own CTest test; in a Windows build run
# under Wine the whole executable is one CTest test (labelled `wine` too), so Wine starts once per
# suite.
function(tavrel_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TAVREL_BUILD_TESTS)
    return()
  endif()
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tavrel_test_support GTest::gtest
    GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<1:${TAVREL_TEST_BIN_DIR}>)
  tavrel_test_definitions(${name})
  if(WIN32)
    # No rpath on Windows: the tests load libcef.dll from their own directory.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:cef> ${TAVREL_TEST_BIN_DIR})
  endif()
  if(CMAKE_CROSSCOMPILING)
    if(TAVREL_WINE_TESTS)
      # TIMEOUT is per test elsewhere; here it bounds the whole suite.
      math(EXPR suiteTimeout "${ARG_TIMEOUT} * 5")
      add_test(NAME wine.${name} COMMAND ${name} --gtest_color=no)
      set_tests_properties(wine.${name} PROPERTIES
        LABELS "wine;${ARG_LABELS}" TIMEOUT ${suiteTimeout} FIXTURES_REQUIRED wine)
    endif()
    return()
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
