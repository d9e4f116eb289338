package tarnwick.cef.demo;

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
 * A peer that keeps a copy of the latest frame as ARGB ints, counts frames and can watch for a
 * pixel colour (the moment a click shows). Thread-safe: frames arrive on the runtime's pumping
 * thread, readers are the application's threads.
 */
public final class FramePeer implements RenderHandlerPeer {
  private volatile Rectangle viewRect;
  private volatile Runnable onFrame = () -> {};

  private int[] pixels = new int[0]; // guarded by this
  private int width; // guarded by this
  private int height; // guarded by this
  private long frames; // guarded by this
  private long lastFrameNanos; // guarded by this

  // A pixel to watch for; matchedAt is the arrival of the first frame that shows it.
  private int watchX, watchY, watchRgb, watchTolerance; // guarded by this
  private boolean watching; // guarded by this
  private long matchedAt; // guarded by this

  public FramePeer(int width, int height) {
    viewRect = new Rectangle(0, 0, width, height);
  }

  /** Sets the view size; the browser must then be told with {@code wasResized}. */
  public void setViewSize(int width, int height) {
    viewRect = new Rectangle(0, 0, Math.max(1, width), Math.max(1, height));
  }

  /** Runs after each frame has been copied, on the thread that delivered it. */
  public void setOnFrame(Runnable onFrame) {
    this.onFrame = onFrame;
  }

  @Override
  public Rectangle getRootScreenRect() {
    return null;
  }

  @Override
  public Rectangle getViewRect() {
    return viewRect;
  }

  @Override
  public ScreenInfo getScreenInfo() {
    Rectangle view = viewRect;
    return ScreenInfo.of(Math.max(view.width(), 1920), Math.max(view.height(), 1080));
  }

  @Override
  public Point getScreenPoint(int viewX, int viewY) {
    return new Point(viewX, viewY);
  }

  @Override
  public void onPaint(ByteBuffer buffer, int width, int height) {
    long now = System.nanoTime();
    // BGRA bytes read as little-endian ints are 0xAARRGGBB.
    IntBuffer source = buffer.duplicate().order(ByteOrder.LITTLE_ENDIAN).asIntBuffer();
    synchronized (this) {
      int count = width * height;
      if (pixels.length != count) {
        pixels = new int[count];
      }
      source.get(pixels, 0, Math.min(count, source.remaining()));
      this.width = width;
      this.height = height;
      frames++;
      lastFrameNanos = now;
      if (watching && matchedAt == 0 && watchX < width && watchY < height
          && near(pixels[watchY * width + watchX], watchRgb, watchTolerance)) {
        matchedAt = now;
      }
    }
    onFrame.run();
  }

  public synchronized long frames() {
    return frames;
  }

  public synchronized long lastFrameNanos() {
    return lastFrameNanos;
  }

  public synchronized int width() {
    return width;
  }

  public synchronized int height() {
    return height;
  }

  /** The latest frame's pixel at (x, y) as 0xAARRGGBB; 0 when there is no such pixel yet. */
  public synchronized int pixel(int x, int y) {
    return x < width && y < height ? pixels[y * width + x] : 0;
  }

  /** Starts watching for a frame whose pixel (x, y) is {@code rgb} within {@code tolerance}. */
  public synchronized void watch(int x, int y, int rgb, int tolerance) {
    watchX = x;
    watchY = y;
    watchRgb = rgb;
    watchTolerance = tolerance;
    watching = true;
    matchedAt = 0;
  }

  /** When the watched colour first arrived (System.nanoTime), or 0 while it has not. */
  public synchronized long matchedAt() {
    return matchedAt;
  }

  /**
   * The latest frame as an image (null before the first frame): the pixels copied into the
   * image's own array at once, as BrowserComponent's view does, not pixel by pixel.
   */
  public synchronized BufferedImage snapshot() {
    if (frames == 0) {
      return null;
    }
    BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
    int[] target = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
    System.arraycopy(pixels, 0, target, 0, Math.min(target.length, pixels.length));
    return image;
  }

  /** Whether {@code argb} is {@code rgb} within {@code tolerance} per channel. */
  public static boolean near(int argb, int rgb, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
      if (Math.abs((argb >> shift & 0xFF) - (rgb >> shift & 0xFF)) > tolerance) {
        return false;
      }
    }
    return true;
  }
}
