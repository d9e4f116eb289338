# Running the Windows build's tests under Wine when it is cross-built on Linux. Every Windows program
# of the build runs through ${CMAKE_BINARY_DIR}/wine-run, which uses a private prefix in the build
# directory (never ~/.wine). The tests labelled `wine` share a fixture that boots the prefix first
# and stops its wineserver at the end of the run.
find_program(TAVREL_WINE NAMES wine64 wine PATHS /usr/lib/wine DOC "Wine, to run the Windows tests")
find_program(TAVREL_WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine
  DOC "Wine's server, stopped at the end of a test run")
if(NOT TAVREL_WINE OR NOT TAVREL_WINESERVER)
  message(STATUS "Wine not found: the Windows tests are built but not registered")
  return()
endif()

set(TAVREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE
  @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
set(TAVREL_WINE_TESTS ON)

add_test(NAME wine.boot_prefix COMMAND ${CMAKE_BINARY_DIR}/wine-run --boot)
set_tests_properties(wine.boot_prefix PROPERTIES
  LABELS wine FIXTURES_SETUP wine TIMEOUT 900)
add_test(NAME wine.stop_server COMMAND ${CMAKE_BINARY_DIR}/wine-run --stop)
set_tests_properties(wine.stop_server PROPERTIES
  LABELS wine FIXTURES_CLEANUP wine TIMEOUT 120)
