package tarnwick.cef.jni;

import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Test-only natives (libtavrel_jni_probe) that call one native render handler directly, without a
 * browser or CEF, and report what it answered and logged. Never load it beside libtavrel.
 */
final class RenderHandlerProbe {
  static {
    CheckedVm.require();
    Path dir = Paths.get(System.getProperty("tavrel.tests", "."));
    System.load(dir.resolve(System.mapLibraryName("tavrel_jni_probe")).toAbsolutePath().toString());
  }

  private RenderHandlerProbe() {}

  static native long create(Object peer);

  static native void release(long handler);

  /** x, y, width, height. */
  static native int[] viewRect(long handler);

  /** answered (1/0), x, y, width, height; -9 where untouched. */
  static native int[] rootScreenRect(long handler);

  /** answered (1/0), screenX, screenY; -9 where untouched. */
  static native int[] screenPoint(long handler, int viewX, int viewY);

  /**
   * answered, scale, depth, depthPerComponent, isMonochrome, rect x/y/w/h, availableRect x/y/w/h;
   * untouched: scale 1, -9 elsewhere.
   */
  static native double[] screenInfo(long handler);

  static native void paint(long handler, byte[] pixels, int width, int height, boolean popup);

  /** Like {@link #paint}, with CEF's dirty rectangles as x, y, width, height groups. */
  static native void paintChanged(long handler, byte[] pixels, int width, int height,
      boolean popup, int[] dirtyRects);

  static native void acceleratedPaint(long handler);

  /** Frames the handler dropped for want of a buffer. */
  static native long droppedFrames(long handler);

  /** Lines logged since the last call, each "SEVERITY message". */
  static native String[] takeLog();
}
