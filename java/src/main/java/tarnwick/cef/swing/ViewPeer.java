package tarnwick.cef.swing;

import java.awt.Graphics;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;
import java.util.List;
import tarnwick.cef.DirtyRectanglesPeer;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.ScreenInfo;

/**
 * The render-handler peer of a {@link BrowserComponent}: answers the browser's geometry questions
 * from what the component last measured on Swing's event thread, and keeps the latest frame for
 * painting. Frames come as their changed rectangles, and only those are copied into the image and
 * repainted.
 *
 * <p>Thread safety: safe. The geometry is one immutable snapshot in a volatile field, written on
 * the event thread and read on the runtime's pumping thread. The frame is written on the pumping
 * thread and drawn on the event thread, both under {@code frameLock}; the lock is held only for one
 * copy or one draw.
 */
final class ViewPeer implements DirtyRectanglesPeer {
  /** Told on the pumping thread which part of the frame changed (device pixels). */
  interface FrameChanged {
    void changed(int x, int y, int width, int height);
  }

  /**
   * What the component looks like to the browser: its size in view pixels, its device scale, its
   * origin on the screen, its window's bounds (null when it has none) and its screen.
   */
  record Geometry(int width, int height, float scale, int screenX, int screenY,
      Rectangle window, Rectangle screen, Rectangle available) {}

  private volatile Geometry geometry;
  private final FrameChanged frameArrived;

  private final Object frameLock = new Object();
  private BufferedImage frame; // guarded by frameLock; its pixels are the last frame's
  private long frames; // guarded by frameLock

  /**
   * {@code frameArrived} runs on the pumping thread after each frame with the bounds of what
   * changed (a repaint request).
   */
  ViewPeer(Geometry initial, FrameChanged frameArrived) {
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

  /**
   * Copies what changed of the frame (BGRA, premultiplied, as little-endian ints ARGB) into the
   * image; a frame of a new size is copied whole.
   */
  @Override
  public void onPaint(ByteBuffer buffer, int width, int height, List<Rectangle> dirtyRects) {
    IntBuffer source = buffer.duplicate().order(ByteOrder.LITTLE_ENDIAN).asIntBuffer();
    int left = width, top = height, right = 0, bottom = 0;
    synchronized (frameLock) {
      boolean whole = frame == null || frame.getWidth() != width || frame.getHeight() != height;
      if (whole) {
        frame = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB_PRE);
      }
      int[] pixels = ((DataBufferInt) frame.getRaster().getDataBuffer()).getData();
      if (whole) {
        source.get(pixels, 0, Math.min(pixels.length, source.remaining()));
        left = 0;
        top = 0;
        right = width;
        bottom = height;
      } else {
        for (Rectangle r : dirtyRects) {
          int x0 = Math.max(0, r.x());
          int y0 = Math.max(0, r.y());
          int x1 = (int) Math.min(width, (long) r.x() + r.width());
          int y1 = (int) Math.min(height, (long) r.y() + r.height());
          if (x1 <= x0 || y1 <= y0) {
            continue;
          }
          for (int y = y0; y < y1; y++) {
            int at = y * width + x0;
            if (at + (x1 - x0) > source.limit()) {
              break;
            }
            source.get(at, pixels, at, x1 - x0);
          }
          left = Math.min(left, x0);
          top = Math.min(top, y0);
          right = Math.max(right, x1);
          bottom = Math.max(bottom, y1);
        }
      }
      frames++;
    }
    if (right > left && bottom > top) {
      frameArrived.changed(left, top, right - left, bottom - top);
    }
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
