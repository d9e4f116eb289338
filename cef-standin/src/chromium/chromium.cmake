# The chromium engine: its libraries, and build/dist/chromium pointing at the installed headless
# Chromium so the extraction directory selects the engine.
find_package(nlohmann_json REQUIRED)
find_package(PNG REQUIRED)  # the unit tests encode their PNG fixtures with it
find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
# The desktop's clipboard: X's selections over XCB (DesktopClipboard, XcbClipboard).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(cef PRIVATE nlohmann_json::nlohmann_json PkgConfig::SPNG
  PkgConfig::TURBOJPEG PkgConfig::XCB)

# The browser executable itself, not a wrapper script: the engine process must be its parent.
find_program(TAVREL_CHROMIUM
  NAMES chromium-headless-shell chrome-headless-shell headless_shell
  PATHS /usr/lib/chromium /usr/lib64/chromium /opt/google/chrome-headless-shell
  NO_DEFAULT_PATH
  DOC "Headless Chromium executable linked as dist/chromium")
if(TAVREL_CHROMIUM)
  file(CREATE_LINK ${TAVREL_CHROMIUM} ${TAVREL_DIST_DIR}/chromium SYMBOLIC)
  message(STATUS "chromium engine: ${TAVREL_DIST_DIR}/chromium -> ${TAVREL_CHROMIUM}")
elseif(IS_SYMLINK ${TAVREL_DIST_DIR}/chromium)
  file(REMOVE ${TAVREL_DIST_DIR}/chromium)
endif()

# The engine's self-contained parts (pipe client, frame decoding, processes, input mapping, cursor
# mapping, error names, the desktop clipboard) are hidden inside libcef; the runtime's unit tests compile their own copy.
set(TAVREL_CHROMIUM_UNIT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ChromiumLaunch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipboardReporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopClipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XcbClipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageReporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageMouseReporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageQueryReports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectReporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DevToolsConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameDecoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameDiff.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FramePipeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetErrors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProfileDirectory.cpp)
function(tavrel_chromium_unit_tests)
  if(TARGET standin_tests)
    target_sources(standin_tests PRIVATE ${TAVREL_CHROMIUM_UNIT_SOURCES})
    target_link_libraries(standin_tests PRIVATE nlohmann_json::nlohmann_json PNG::PNG
      PkgConfig::SPNG PkgConfig::TURBOJPEG PkgConfig::XCB)
  endif()
  if(TARGET standin_chromium_tests)
    add_dependencies(standin_chromium_tests tavrel-helper)
  endif()
endfunction()
cmake_language(DEFER CALL tavrel_chromium_unit_tests)
