package tarnwick.cef.jni;

import java.lang.management.ManagementFactory;

/** The JNI suites run in a VM that checks every JNI call; a suite started without it refuses. */
final class CheckedVm {
  private CheckedVm() {}

  static void require() {
    if (!ManagementFactory.getRuntimeMXBean().getInputArguments().contains("-Xcheck:jni")) {
      throw new IllegalStateException("the JNI suites run with -Xcheck:jni (see java/CMakeLists.txt)");
    }
  }
}
