# The standalone host's side of the Java build: the test and benchmark programs it drives, the demo,
# and the labels of the tests that need the real (chromium) engine.
if(TARGET tavrel_java_tests)
  add_dependencies(tavrel_java_tests tavrel-standalone tavrel-helper)
  # Real pages through headless Chromium, in both modes: run them alone with ctest -L chromium.
  foreach(className tarnwick.cef.pages.InProcessPagesTest tarnwick.cef.pages.OutOfProcessPagesTest)
    if(TEST java.${className})
      set_tests_properties(java.${className} PROPERTIES LABELS "chromium;e2e" TIMEOUT 600)
    endif()
  endforeach()
endif()
