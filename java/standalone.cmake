# The standalone host's side of the Java build: the test and benchmark programs it drives, the demo,
# and the labels of the tests that need the real (chromium) engine.
if(TARGET tavrel_java_tests)
  add_dependencies(tavrel_java_tests tavrel-standalone tavrel-helper)
  # Real pages through headless Chromium, in both modes: run them alone with ctest -L chromium.
  foreach(className tarnwick.cef.pages.InProcessPagesTest tarnwick.cef.pages.OutOfProcessPagesTest
      tarnwick.cef.dialogs.InProcessDialogsTest tarnwick.cef.dialogs.OutOfProcessDialogsTest
      tarnwick.cef.files.InProcessFilePagesTest tarnwick.cef.files.OutOfProcessFilePagesTest
      tarnwick.cef.pages.InProcessMouseTest tarnwick.cef.pages.OutOfProcessMouseTest
      tarnwick.cef.queries.InProcessQueriesTest tarnwick.cef.queries.OutOfProcessQueriesTest
      tarnwick.cef.resources.InProcessAppPagesTest tarnwick.cef.resources.OutOfProcessAppPagesTest
      tarnwick.cef.pages.InProcessImeTest tarnwick.cef.pages.OutOfProcessImeTest
      tarnwick.cef.pages.InProcessSelectTest tarnwick.cef.pages.OutOfProcessSelectTest
      tarnwick.cef.pages.InProcessPageTextTest tarnwick.cef.pages.OutOfProcessPageTextTest
      tarnwick.cef.pages.InProcessBoundsTest tarnwick.cef.pages.OutOfProcessBoundsTest
      tarnwick.cef.pages.OutOfProcessThreadLimitTest
      tarnwick.cef.swing.BrowserComponentImeTest
      tarnwick.cef.trust.InProcessTrustPagesTest tarnwick.cef.trust.OutOfProcessTrustPagesTest
      tarnwick.cef.drags.InProcessDragTest tarnwick.cef.drags.OutOfProcessDragTest
      tarnwick.cef.controls.InProcessControlsTest tarnwick.cef.controls.OutOfProcessControlsTest
      tarnwick.cef.controls.InProcessPdfCookiesTest
      tarnwick.cef.controls.OutOfProcessPdfCookiesTest)
    if(TEST java.${className})
      set_tests_properties(java.${className} PROPERTIES LABELS "chromium;e2e" TIMEOUT 600)
    endif()
  endforeach()
endif()

# The Swing component in real windows under Xvfb at a UI scale of 2, in both modes: on real pages
# (BrowserComponentWindowChecks) and on the synthetic engine (SwingWindowChecks). The JVM gets the
# environment of the in-process Java tests (the sanitizer set-up of the asan and tsan presets)
# through env, so that xvfb-run, a shell script, and Xvfb run without it.
find_program(XVFB_RUN xvfb-run)
find_program(ENV_PROGRAM env)
if(TARGET tavrel_java_tests AND XVFB_RUN AND ENV_PROGRAM AND NOT WIN32)
  foreach(windowChecks BrowserComponentWindowChecks SwingWindowChecks)
    set(className tarnwick.cef.swing.${windowChecks})
    add_test(NAME java.${className}
      COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1200x24"
        ${ENV_PROGRAM} ${javaTestEnvironment} ${inProcessJavaTestEnvironment}
        ${Java_JAVA_EXECUTABLE} -Dsun.java2d.uiScale=2 -Dtavrel.dist=${TAVREL_DIST_DIR}
        -Dtavrel.tests=${TAVREL_TEST_BIN_DIR}
        -jar ${JUNIT_CONSOLE_JAR} --disable-banner --disable-ansi-colors --details=tree
        --fail-if-no-tests --include-classname ".*"
        --class-path "${TAVREL_JAR}:${TAVREL_TESTS_JAR}"
        --select-class ${className})
  endforeach()
  set_tests_properties(java.tarnwick.cef.swing.BrowserComponentWindowChecks PROPERTIES
    LABELS "chromium;e2e" TIMEOUT 600 ENVIRONMENT "LC_ALL=C.UTF-8")
  set_tests_properties(java.tarnwick.cef.swing.SwingWindowChecks PROPERTIES
    LABELS "unit;e2e" TIMEOUT 300 ENVIRONMENT "LC_ALL=C.UTF-8")
endif()

# The desktop's clipboard of real pages, in both modes, under Xvfb with xclip as the other X client.
find_program(XCLIP_PROGRAM xclip)
if(TARGET tavrel_java_tests AND XVFB_RUN AND ENV_PROGRAM AND XCLIP_PROGRAM AND NOT WIN32)
  foreach(className tarnwick.cef.pages.InProcessClipboardChecks
      tarnwick.cef.pages.OutOfProcessClipboardChecks)
    set(environment ${javaTestEnvironment})
    if(className MATCHES "InProcess")
      list(APPEND environment ${inProcessJavaTestEnvironment})
    endif()
    add_test(NAME java.${className}
      COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x768x24"
        ${ENV_PROGRAM} ${environment}
        ${Java_JAVA_EXECUTABLE} -Xcheck:jni -Dtavrel.dist=${TAVREL_DIST_DIR}
        -Dtavrel.tests=${TAVREL_TEST_BIN_DIR}
        -jar ${JUNIT_CONSOLE_JAR} --disable-banner --disable-ansi-colors --details=tree
        --fail-if-no-tests --include-classname ".*"
        --class-path "${TAVREL_JAR}:${TAVREL_TESTS_JAR}"
        --select-class ${className})
    set_tests_properties(java.${className} PROPERTIES
      LABELS "chromium;e2e" TIMEOUT 600 ENVIRONMENT "LC_ALL=C.UTF-8"
      FAIL_REGULAR_EXPRESSION "(WARNING|FATAL ERROR) in native method")
  endforeach()
endif()

# Real Swing drags between the component and other components, under Xvfb, in both modes.
if(TARGET tavrel_java_tests AND XVFB_RUN AND ENV_PROGRAM AND NOT WIN32)
  add_test(NAME java.tarnwick.cef.drags.BrowserComponentDragChecks
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1200x24"
      ${ENV_PROGRAM} ${javaTestEnvironment} ${inProcessJavaTestEnvironment}
      ${Java_JAVA_EXECUTABLE} -Dtavrel.dist=${TAVREL_DIST_DIR}
      -Dtavrel.tests=${TAVREL_TEST_BIN_DIR}
      -jar ${JUNIT_CONSOLE_JAR} --disable-banner --disable-ansi-colors --details=tree
      --fail-if-no-tests --include-classname ".*"
      --class-path "${TAVREL_JAR}:${TAVREL_TESTS_JAR}"
      --select-class tarnwick.cef.drags.BrowserComponentDragChecks)
  set_tests_properties(java.tarnwick.cef.drags.BrowserComponentDragChecks PROPERTIES
    LABELS "chromium;e2e" TIMEOUT 600 ENVIRONMENT "LC_ALL=C.UTF-8")
endif()
