# The chromium engine on an animated 1280x720 page, beside the same Chromium read straight off its
# DevTools pipe (bench/chromium_raw.h):
#   chromium_screencast: engine frames per second and click-to-frame latency against the raw
#     screencast; ends with the engine_fps and engine_click_ms ratios;
#   chromium_frames: the alternatives behind the engine's frames (PNG decoders, JPEG, screencast
#     against HeadlessExperimental.beginFrame);
#   chromium_raw_screencast: the raw screencast of any page, for the Java benchmark and the demo;
#   chromium_idle: Chromium's CPU on the animated page visible, at 10 frames a second and hidden,
#     beside raw headless Chromium showing the same page.
# Print figures; never fail. Built only against the stand-in runtime.
if(TAVREL_BUILD_BENCH AND TARGET cef AND NOT CEF_ROOT)
  find_package(nlohmann_json REQUIRED)
  find_package(PNG REQUIRED)
  find_package(Threads REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BENCH_TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  pkg_check_modules(BENCH_SPNG REQUIRED IMPORTED_TARGET spng)
  set(chromium_dir ${CMAKE_SOURCE_DIR}/cef-standin/src/chromium)
  foreach(bench chromium_screencast chromium_frames chromium_raw_screencast chromium_idle)
    # The raw side speaks to Chromium with the engine's own pipe client, compiled in (it is hidden
    # inside libcef).
    add_executable(${bench} ${CMAKE_CURRENT_LIST_DIR}/${bench}.cpp
      ${chromium_dir}/ChromiumLaunch.cpp
      ${chromium_dir}/DevToolsConnection.cpp
      ${chromium_dir}/EngineProcess.cpp
      ${chromium_dir}/FrameDecoding.cpp
      ${chromium_dir}/ProcessSupport.cpp
      ${chromium_dir}/ProfileDirectory.cpp)
    target_include_directories(${bench} PRIVATE ${CMAKE_SOURCE_DIR}/cef-standin/src)
    target_link_libraries(${bench} PRIVATE cef nlohmann_json::nlohmann_json PNG::PNG
      PkgConfig::BENCH_SPNG PkgConfig::BENCH_TURBOJPEG Threads::Threads)
    target_compile_definitions(${bench} PRIVATE TAVREL_DIST_DIR="${TAVREL_DIST_DIR}")
    add_dependencies(${bench} tavrel-helper)
    set_target_properties(${bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endif()
