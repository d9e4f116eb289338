# The chromium engine on an animated 1280x720 page: frames per second and click-to-frame latency
# through the engine against the same Chromium's own screencast read off its DevTools pipe.
# Prints figures; never fails. Builds only against the stand-in runtime.
if(TAVREL_BUILD_BENCH AND TARGET cef AND NOT CEF_ROOT)
  find_package(nlohmann_json REQUIRED)
  find_package(PNG REQUIRED)
  find_package(Threads REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  set(chromium_dir ${CMAKE_SOURCE_DIR}/cef-standin/src/chromium)
  # The raw side speaks to Chromium with the engine's own pipe client, compiled in (it is hidden
  # inside libcef).
  add_executable(chromium_screencast ${CMAKE_CURRENT_LIST_DIR}/chromium_screencast.cpp
    ${chromium_dir}/ChromiumLaunch.cpp
    ${chromium_dir}/DevToolsConnection.cpp
    ${chromium_dir}/EngineProcess.cpp
    ${chromium_dir}/FrameDecoding.cpp
    ${chromium_dir}/ProcessSupport.cpp
    ${chromium_dir}/ProfileDirectory.cpp)
  target_include_directories(chromium_screencast PRIVATE ${CMAKE_SOURCE_DIR}/cef-standin/src)
  target_link_libraries(chromium_screencast PRIVATE cef nlohmann_json::nlohmann_json PNG::PNG
    PkgConfig::BENCH_TURBOJPEG Threads::Threads)
  target_compile_definitions(chromium_screencast PRIVATE TAVREL_DIST_DIR="${TAVREL_DIST_DIR}")
  add_dependencies(chromium_screencast tavrel-helper)
  set_target_properties(chromium_screencast PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
