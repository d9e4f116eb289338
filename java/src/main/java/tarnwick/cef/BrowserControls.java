package tarnwick.cef;

import java.util.regex.Pattern;

/**
 * Argument checks for the browser-wide controls, shared by both runtimes so that a bad argument is
 * refused on the caller's thread, before anything is sent or handed over. Thread safety: stateless.
 */
public final class BrowserControls {
  /** CEF's zoom levels past which Chromium clamps: 25% and 500%. */
  public static final double MIN_ZOOM_LEVEL = -7.6;

  public static final double MAX_ZOOM_LEVEL = 8.8;

  private static final Pattern METHOD = Pattern.compile("[A-Za-z0-9._]{1,200}");

  private BrowserControls() {}

  /** Throws IllegalArgumentException for a level that is not finite or outside CEF's range. */
  public static void checkZoomLevel(double level) {
    if (!Double.isFinite(level) || level < MIN_ZOOM_LEVEL || level > MAX_ZOOM_LEVEL) {
      throw new IllegalArgumentException("zoom level must be a number from " + MIN_ZOOM_LEVEL
          + " to " + MAX_ZOOM_LEVEL + " (0 is 100%): " + level);
    }
  }

  /** CEF's bounds of a windowless browser's frame rate. */
  public static final int MIN_FRAME_RATE = 1;

  public static final int MAX_FRAME_RATE = 60;

  /** Throws IllegalArgumentException for a frame rate outside CEF's 1 to 60. */
  public static void checkFrameRate(int framesPerSecond) {
    if (framesPerSecond < MIN_FRAME_RATE || framesPerSecond > MAX_FRAME_RATE) {
      throw new IllegalArgumentException("frame rate must be from " + MIN_FRAME_RATE + " to "
          + MAX_FRAME_RATE + " frames per second: " + framesPerSecond);
    }
  }

  /** Throws for a DevTools method name that is not letters, digits, "." and "_" (1-200). */
  public static void checkDevToolsMethod(String method) {
    if (method == null || !METHOD.matcher(method).matches()) {
      throw new IllegalArgumentException(
          "bad DevTools method name (letters, digits, \".\" and \"_\", 1-200 bytes)");
    }
  }
}
