package tarnwick.cef.standalone;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.atomic.AtomicLong;
import tarnwick.cef.DirtyRectanglesPeer;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/**
 * The answers to the program's questions about one browser's view (its rectangles, screen and
 * points) and its painted frames, from the browser's peer, and the browser's buffer file, which
 * grows when a larger frame must fit.
 *
 * <p>Thread safety: the answers run on the host's pumping thread, one at a time; the buffer file
 * is replaced there and read anywhere (volatile); the count of dropped frames is atomic.
 */
final class BrowserFrames {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");

  private final StandaloneBrowser browser;
  private final RenderHandlerPeer peer;
  // Replaced (pumping thread) when a larger frame must fit and the browser may grow its file.
  private volatile FrameBufferFile buffer;
  private final boolean growable;
  // The device scale of the last screen info answered; pumping thread.
  private float lastScale = 1;
  // The peer's picture may lack a change (a frame it did not get): the next frame goes to it whole.
  // Pumping thread.
  private boolean nextFrameWhole = true;
  private final AtomicLong droppedFrames = new AtomicLong();
  // Growing failed once (the program predates it, or no file could be made): no more tries.
  private volatile boolean growthRefused;

  /** {@code growable}: a frame larger than the file makes a new, larger file (see the host). */
  BrowserFrames(StandaloneBrowser browser, RenderHandlerPeer peer, FrameBufferFile buffer,
      boolean growable) {
    this.browser = browser;
    this.peer = peer;
    this.buffer = buffer;
    this.growable = growable;
  }

  FrameBufferFile buffer() {
    return buffer;
  }

  long droppedFrames() {
    return droppedFrames.get();
  }

  /** The browser was released: its buffer file goes. */
  void released() {
    buffer.delete();
  }

  private static String flag(boolean value) {
    return value ? "t" : "f";
  }

  String answerViewRect() {
    if (browser.isClosed()) {
      browser.checkPendingClose();
      return StandaloneBrowser.CLOSED_VIEW_RECT;
    }
    Rectangle rect = peer.getViewRect();
    if (rect == null) {
      // The program then uses a 1 x 1 view and logs this text.
      throw new IllegalStateException("getViewRect answered null");
    }
    // The frames of this view will need this much: a larger file now, before the program paints.
    long frameWidth = (long) Math.ceil(Math.max(1, rect.width()) * (double) lastScale);
    long frameHeight = (long) Math.ceil(Math.max(1, rect.height()) * (double) lastScale);
    growFor(frameWidth * frameHeight * 4);
    return rectangle(rect);
  }

  String answerRootScreenRect() {
    if (browser.isClosed()) {
      browser.checkPendingClose();
      return "null";
    }
    Rectangle rect = peer.getRootScreenRect();
    return rect == null ? "null" : rectangle(rect);
  }

  String answerScreenPoint(String payload) {
    String[] fields = payload.split(",", -1);
    if (fields.length != 2) {
      throw new IllegalArgumentException("view point must be x,y: " + payload);
    }
    int x = Integer.parseInt(fields[0].trim());
    int y = Integer.parseInt(fields[1].trim());
    if (browser.isClosed()) {
      browser.checkPendingClose();
      return "null";
    }
    Point point = peer.getScreenPoint(x, y);
    return point == null ? "null" : point.x() + "," + point.y();
  }

  String answerScreenInfo() {
    if (browser.isClosed()) {
      browser.checkPendingClose();
      return "null";
    }
    ScreenInfo info = peer.getScreenInfo();
    if (info == null || info.rect() == null || info.availableRect() == null) {
      // As in-process: without its rectangles a screen info is ignored and CEF's defaults apply.
      return "null";
    }
    float scale = info.deviceScaleFactor();
    if (!(scale > 0) || Float.isInfinite(scale)) {
      throw new IllegalArgumentException("device scale factor must be positive: " + scale);
    }
    lastScale = scale;
    return Float.toString(scale) + "," + info.colorDepth() + "," + info.colorDepthPerComponent()
        + "," + flag(info.isMonochrome()) + "," + rectangle(info.rect()) + ","
        + rectangle(info.availableRect());
  }

  String answerPaint(String payload) {
    String[] fields = payload.split(",", -1);
    if (fields.length < 2 || (fields.length - 2) % 4 != 0) {
      throw new IllegalArgumentException(
          "frame size must be width,height (then x,y,w,h groups): " + payload);
    }
    int width = Integer.parseInt(fields[0].trim());
    int height = Integer.parseInt(fields[1].trim());
    if (width <= 0 || height <= 0) {
      throw new IllegalArgumentException("frame size must be positive: " + payload);
    }
    List<Rectangle> dirty = new ArrayList<>((fields.length - 2) / 4);
    for (int i = 2; i < fields.length; i += 4) {
      int x = Integer.parseInt(fields[i].trim());
      int y = Integer.parseInt(fields[i + 1].trim());
      int w = Integer.parseInt(fields[i + 2].trim());
      int h = Integer.parseInt(fields[i + 3].trim());
      if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > width - w || y > height - h) {
        throw new IllegalArgumentException("changed rectangle outside the frame: " + payload);
      }
      dirty.add(new Rectangle(x, y, w, h));
    }
    if (browser.isClosed()) {
      browser.checkPendingClose();
      return ""; // a frame painted while closing: nobody to show it to
    }
    long bytes = (long) width * height * 4;
    FrameBufferFile current = buffer;
    if (bytes > current.size()) {
      nextFrameWhole = true;
      if (growFor(bytes)) {
        // This frame is lost; the program paints the view again into the larger file.
        browser.host().runInBackground(() -> {
          try {
            if (!browser.isClosed()) {
              browser.host().request("browser_evt-resized_" + browser.id(), "");
            }
          } catch (StandaloneException e) {
            LOG.log(System.Logger.Level.DEBUG, "repaint after a new buffer file failed", e);
          }
        });
        return "";
      }
      // Only the first bytes of the frame are in the file: showing them would show garbage.
      if (droppedFrames.getAndIncrement() == 0) {
        LOG.log(System.Logger.Level.WARNING,
            "browser " + browser.id() + ": a " + width + "x" + height + " frame does not fit its "
                + current.size() + "-byte buffer file and is dropped (create the browser with a "
                + "larger buffer)");
      }
      return "";
    }
    ByteBuffer frame = current.view((int) bytes);
    if (!(peer instanceof DirtyRectanglesPeer)) {
      peer.onPaint(frame, width, height);
      return "";
    }
    // The file holds the whole frame; the rectangles say what the program wrote of it. A frame
    // without them (before the subscription, or a whole one) changed everywhere.
    List<Rectangle> changed = dirty.isEmpty() || nextFrameWhole
        ? List.of(new Rectangle(0, 0, width, height))
        : Collections.unmodifiableList(dirty);
    nextFrameWhole = true; // until the peer has taken this one
    ((DirtyRectanglesPeer) peer).onPaint(frame, width, height, changed);
    nextFrameWhole = false;
    return "";
  }

  /**
   * Pumping thread: when the file holds less than {@code bytes} and this browser may grow, makes
   * a new file of that size, hands it to the program ("browser_buffer-file_") and drops the old
   * one. True when the new file is in use. A program that refuses the command keeps the old file,
   * and this browser stops trying.
   */
  private boolean growFor(long bytes) {
    FrameBufferFile current = buffer;
    if (!growable || growthRefused || bytes <= current.size() || browser.isClosed()) {
      return false;
    }
    if (bytes > Integer.MAX_VALUE) {
      return false; // no file of the protocol's sizes holds it
    }
    FrameBufferFile larger;
    try {
      larger = browser.host().createBufferFile(browser.id(), bytes);
    } catch (StandaloneException e) {
      LOG.log(System.Logger.Level.WARNING,
          "browser " + browser.id() + ": no larger buffer file for a " + bytes + "-byte frame: " + e);
      growthRefused = true;
      return false;
    }
    try {
      browser.host().request("browser_buffer-file_" + browser.id(), larger.path() + "|" + bytes);
    } catch (StandaloneException e) {
      larger.delete();
      growthRefused = true;
      LOG.log(System.Logger.Level.WARNING,
          "browser " + browser.id() + ": the program did not take a larger buffer file: " + e);
      return false;
    }
    larger.removeName();
    buffer = larger;
    nextFrameWhole = true;
    current.delete();
    if (browser.isReleased()) {
      larger.delete(); // released meanwhile, perhaps with the old file only
    }
    return true;
  }

  private static String rectangle(Rectangle r) {
    return r.x() + "," + r.y() + "," + r.width() + "," + r.height();
  }

  /** "browser_onPopupShow_" (t/f) or "browser_onPopupSize_" (x,y,width,height) for the peer. */
  String answerPopup(String prefix, String payload) {
    if (browser.isClosed()) {
      browser.checkPendingClose();
      return "";
    }
    if (prefix.equals("browser_onPopupShow_")) {
      peer.onPopupShow("t".equals(payload.trim()));
    } else {
      String[] fields = payload.split(",", -1);
      if (fields.length != 4) {
        throw new IllegalArgumentException("popup rectangle must be x,y,width,height: " + payload);
      }
      peer.onPopupSize(new Rectangle(Integer.parseInt(fields[0].trim()),
          Integer.parseInt(fields[1].trim()), Integer.parseInt(fields[2].trim()),
          Integer.parseInt(fields[3].trim())));
    }
    return "";
  }
}
