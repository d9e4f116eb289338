package tarnwick.cef.jni;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/** A render-handler peer whose answers tests set, and which keeps a copy of every frame. */
class RecordingPeer implements RenderHandlerPeer {
  /** One delivered frame, copied out of its buffer. */
  record Frame(int width, int height, int capacity, boolean direct, byte[] pixels) {
    /** The BGRA word at (x, y) as 0xAARRGGBB. */
    int pixel(int x, int y) {
      int i = (y * width + x) * 4;
      return (pixels[i] & 0xFF)
          | (pixels[i + 1] & 0xFF) << 8
          | (pixels[i + 2] & 0xFF) << 16
          | (pixels[i + 3] & 0xFF) << 24;
    }

    /** The synthetic engine's data-row value in slot {@code i}, sign-extended from 24 bits. */
    int slot(int i) {
      return (pixel(i, 0) << 8) >> 8;
    }
  }

  volatile Rectangle viewRect;
  volatile Rectangle rootScreenRect;
  volatile ScreenInfo screenInfo;
  volatile boolean answerScreenPoint;
  /** When set, the peer method of this name throws {@link #failure}. */
  volatile String failingMethod;

  static final RuntimeException failure = new IllegalStateException("peer failed on purpose");

  final AtomicInteger viewRectCalls = new AtomicInteger();
  private final List<Frame> frames = new ArrayList<>(); // guarded by this

  RecordingPeer(int width, int height) {
    viewRect = new Rectangle(0, 0, width, height);
  }

  @Override
  public Rectangle getRootScreenRect() {
    failIfAsked("getRootScreenRect");
    return rootScreenRect;
  }

  @Override
  public Rectangle getViewRect() {
    viewRectCalls.incrementAndGet();
    failIfAsked("getViewRect");
    return viewRect;
  }

  @Override
  public ScreenInfo getScreenInfo() {
    failIfAsked("getScreenInfo");
    return screenInfo;
  }

  @Override
  public Point getScreenPoint(int viewX, int viewY) {
    failIfAsked("getScreenPoint");
    return answerScreenPoint ? new Point(viewX + 1000, viewY + 2000) : null;
  }

  @Override
  public void onPaint(ByteBuffer buffer, int width, int height) {
    byte[] copy = new byte[buffer.remaining()];
    buffer.duplicate().get(copy);
    synchronized (this) {
      frames.add(new Frame(width, height, buffer.capacity(), buffer.isDirect(), copy));
    }
    failIfAsked("onPaint");
  }

  synchronized int frameCount() {
    return frames.size();
  }

  /** The frame delivered {@code index}-th, from 0. */
  synchronized Frame frame(int index) {
    return frames.get(index);
  }

  synchronized Frame lastFrame() {
    return frames.isEmpty() ? null : frames.get(frames.size() - 1);
  }

  private void failIfAsked(String method) {
    if (method.equals(failingMethod)) {
      throw failure;
    }
  }
}
