package tarnwick.cef;

import java.nio.ByteBuffer;

/**
 * What a browser asks of the application that shows it, and where its frames go. The same peer works
 * in both modes: in-process (JNI) and out-of-process (the standalone program).
 *
 * <p>Calls come on the thread that pumps the runtime, in both modes, one at a time and only while it
 * pumps (see {@link CefRuntime}).
 */
public interface RenderHandlerPeer {
  /** Root window rectangle in screen coordinates, or null to use the view rectangle. */
  Rectangle getRootScreenRect();

  /** View rectangle relative to the screen, in pixels; never null. */
  Rectangle getViewRect();

  /** The screen the view is on, or null for the defaults (scale 1). */
  ScreenInfo getScreenInfo();

  /** Translates view coordinates to screen coordinates, or null when unknown. */
  Point getScreenPoint(int viewX, int viewY);

  /**
   * One frame: width x height pixels, 4 bytes each in the order blue, green, red, alpha, rows top to
   * bottom without padding.
   */
  void onPaint(ByteBuffer buffer, int width, int height);

  /**
   * A popup widget of the page (a dropdown list) was shown or hidden. The frames already show it
   * drawn in place; this is for applications that want to know or draw popups themselves. Does
   * nothing by default.
   */
  default void onPopupShow(boolean show) {}

  /**
   * Where the shown popup widget is, in view coordinates (device-independent pixels). Does nothing
   * by default.
   */
  default void onPopupSize(Rectangle rect) {}
}
