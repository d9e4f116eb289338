package tarnwick.cef.jni;

/**
 * Test-only natives (libtavrel_jni_probe) that build the native events sink for a Java peer and
 * fire events at it without a browser. Its log lines come from {@link RenderHandlerProbe#takeLog}.
 */
final class PageEventsProbe {
  static {
    RenderHandlerProbe.takeLog(); // loads the probe library
  }

  private PageEventsProbe() {}

  /** The sink for {@code peer}, or 0 when the peer's class has no event method. */
  static native long create(Object peer);

  static native void release(long sink);

  /**
   * Fires, in order: loadingStateChange(true, false, true), address(text), loadStart, title(text),
   * loadEnd(404), loadError(-105, "net::ERR_NAME_NOT_RESOLVED", text), cursor(3).
   */
  static native void fireAll(long sink, String text);
}
