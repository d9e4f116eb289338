package tarnwick.cef.swing;

import java.awt.Graphics;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/**
 * The render-handler peer of a {@link BrowserComponent}: answers the browser's geometry questions
 * from what the component last measured on Swing's event thread, and keeps the latest frame for
 * painting.
 *
 * <p>Thread safety: safe. The geometry is one immutable snapshot in a volatile field, written on
 * the event thread and read on the runtime's callback thread. The frame is written on the callback
 * thread and drawn on the event thread, both under {@code frameLock}; the lock is held only for one
 * copy or one draw.
 */
final class ViewPeer implements RenderHandlerPeer {
  /**
   * What the component looks like to the browser: its size in view pixels, its device scale, its
   * origin on the screen, its window's bounds (null when it has none) and its screen.
   */
  record Geometry(int width, int height, float scale, int screenX, int screenY,
      Rectangle window, Rectangle screen, Rectangle available) {}

  private volatile Geometry geometry;
  private final Runnable frameArrived;

  private final Object frameLock = new Object();
  private BufferedImage frame; // guarded by frameLock; its pixels are the last frame's
  private long frames; // guarded by frameLock

  /** {@code frameArrived} runs on the callback thread after each frame (a repaint request). */
  ViewPeer(Geometry initial, Runnable frameArrived) {
    this.geometry = initial;
    this.frameArrived = frameArrived;
  }

  Geometry geometry() {
    return geometry;
  }

  void setGeometry(Geometry geometry) {
    this.geometry = geometry;
  }

  @Override
  public Rectangle getRootScreenRect() {
    return geometry.window();
  }

  @Override
  public Rectangle getViewRect() {
    Geometry g = geometry;
    return new Rectangle(0, 0, Math.max(1, g.width()), Math.max(1, g.height()));
  }

  @Override
  public ScreenInfo getScreenInfo() {
    Geometry g = geometry;
    return new ScreenInfo(g.scale(), 32, 8, false, g.screen(), g.available());
  }

  @Override
  public Point getScreenPoint(int viewX, int viewY) {
    Geometry g = geometry;
    return new Point(g.screenX() + viewX, g.screenY() + viewY);
  }

  /** Copies the frame (BGRA, premultiplied, as little-endian ints ARGB) into the image. */
  @Override
  public void onPaint(ByteBuffer buffer, int width, int height) {
    IntBuffer source = buffer.duplicate().order(ByteOrder.LITTLE_ENDIAN).asIntBuffer();
    synchronized (frameLock) {
      if (frame == null || frame.getWidth() != width || frame.getHeight() != height) {
        frame = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB_PRE);
      }
      int[] pixels = ((DataBufferInt) frame.getRaster().getDataBuffer()).getData();
      source.get(pixels, 0, Math.min(pixels.length, source.remaining()));
      frames++;
    }
    frameArrived.run();
  }

  /**
   * Draws the latest frame at its size in view pixels (frame size / scale), so a frame made at
   * the device scale fills the same area as the view; false when there is none yet.
   */
  boolean draw(Graphics g, float scale) {
    synchronized (frameLock) {
      if (frame == null) {
        return false;
      }
      int width = Math.round(frame.getWidth() / scale);
      int height = Math.round(frame.getHeight() / scale);
      g.drawImage(frame, 0, 0, width, height, null);
      return true;
    }
  }

  /** The latest frame's size in device pixels; 0 x 0 before the first. */
  java.awt.Dimension frameSize() {
    synchronized (frameLock) {
      return frame == null ? new java.awt.Dimension() : new java.awt.Dimension(frame.getWidth(),
          frame.getHeight());
    }
  }

  long frames() {
    synchronized (frameLock) {
      return frames;
    }
  }
}
