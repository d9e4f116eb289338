package tarnwick.cef.testing;

import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.function.BiFunction;
import java.util.function.Consumer;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/**
 * A render-handler peer for tests of both modes: answers set by the test, a copy of the latest frame,
 * a frame counter and the thread of the last callback. Thread-safe.
 */
public final class TestPeer implements RenderHandlerPeer {
  /** One delivered frame, copied out of its buffer. */
  public record Frame(int number, int width, int height, boolean readOnly, byte[] bgra) {
    /** The pixel at (x, y) as 0xAARRGGBB. */
    public int pixel(int x, int y) {
      int i = (y * width + x) * 4;
      return (bgra[i] & 0xFF) | (bgra[i + 1] & 0xFF) << 8 | (bgra[i + 2] & 0xFF) << 16
          | (bgra[i + 3] & 0xFF) << 24;
    }

    /** The synthetic engine's data-row value in slot {@code i}, sign-extended from 24 bits. */
    public int slot(int i) {
      return (pixel(i, 0) << 8) >> 8;
    }
  }

  public volatile Rectangle viewRect;
  public volatile Rectangle rootScreenRect;
  public volatile ScreenInfo screenInfo;
  public volatile BiFunction<Integer, Integer, Point> screenPoint = (x, y) -> null;
  /** Runs inside onPaint after the frame is recorded (may throw). */
  public volatile Consumer<Frame> onFrame = f -> {};
  /** When set, getViewRect throws it. */
  public volatile RuntimeException viewRectFailure;

  private Frame latest; // guarded by this
  private int frames; // guarded by this
  private volatile String lastCallbackThread;

  public TestPeer(int width, int height) {
    viewRect = new Rectangle(0, 0, width, height);
  }

  @Override
  public Rectangle getRootScreenRect() {
    noteThread();
    return rootScreenRect;
  }

  @Override
  public Rectangle getViewRect() {
    noteThread();
    RuntimeException failure = viewRectFailure;
    if (failure != null) {
      throw failure;
    }
    return viewRect;
  }

  @Override
  public ScreenInfo getScreenInfo() {
    noteThread();
    return screenInfo;
  }

  @Override
  public Point getScreenPoint(int viewX, int viewY) {
    noteThread();
    return screenPoint.apply(viewX, viewY);
  }

  @Override
  public void onPaint(ByteBuffer buffer, int width, int height) {
    noteThread();
    byte[] copy = new byte[buffer.remaining()];
    buffer.duplicate().get(copy);
    Frame frame;
    synchronized (this) {
      frame = new Frame(++frames, width, height, buffer.isReadOnly(), copy);
      latest = frame;
    }
    onFrame.accept(frame);
  }

  public synchronized Frame latest() {
    return latest;
  }

  public synchronized int frameCount() {
    return frames;
  }

  public String lastCallbackThread() {
    return lastCallbackThread;
  }

  private void noteThread() {
    lastCallbackThread = Thread.currentThread().getName();
  }

  /** The synthetic engine's background for {@code url}: 32-bit FNV-1a of its UTF-8 bytes. */
  public static int syntheticBackground(String url) {
    int hash = 0x811C9DC5;
    for (byte b : url.getBytes(StandardCharsets.UTF_8)) {
      hash ^= b & 0xFF;
      hash *= 0x01000193;
    }
    return 0xFF000000 | (hash & 0x007F7F7F);
  }
}
