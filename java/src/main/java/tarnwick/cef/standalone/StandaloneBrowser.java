package tarnwick.cef.standalone;

import java.nio.ByteBuffer;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import tarnwick.cef.Browser;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/**
 * One browser inside tavrel-standalone, addressed by the id the host gave it. Its commands are
 * requests that wait for the program's answer; any thread may send them. The program's questions
 * about it are answered on the host's callback thread from {@code peer}.
 */
public final class StandaloneBrowser implements Browser {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.standalone");

  private final StandaloneHost host;
  private final String id;
  private final RenderHandlerPeer peer;
  private final FrameBufferFile buffer;
  private final AtomicBoolean closed = new AtomicBoolean();
  private final AtomicLong droppedFrames = new AtomicLong();

  StandaloneBrowser(StandaloneHost host, String id, RenderHandlerPeer peer, FrameBufferFile buffer) {
    this.host = host;
    this.id = id;
    this.peer = peer;
    this.buffer = buffer;
  }

  /** The id of this browser in the protocol (the suffix of its command names). */
  public String id() {
    return id;
  }

  /** The buffer file the program writes this browser's frames to. */
  public Path frameBufferFile() {
    return buffer.path();
  }

  public long frameBufferBytes() {
    return buffer.size();
  }

  /** Frames that did not fit into the buffer file and were not delivered. */
  public long droppedFrames() {
    return droppedFrames.get();
  }

  // ---- Browser ----

  @Override
  public boolean isReady() {
    return "true".equals(send("browser_ready_", ""));
  }

  /** Navigates to {@code url} (null counts as empty; line breaks are removed, as URL parsing does). */
  @Override
  public void loadURL(String url) {
    send("browser_load-url_", StandaloneHost.withoutLineBreaks(url));
  }

  @Override
  public void reload(boolean ignoreCache) {
    send("browser_reload_", ignoreCache ? "t" : "f");
  }

  @Override
  public void sendMouseMoveEvent(int x, int y, boolean mouseLeave) {
    send("browser_evt-mousemove_", x + "," + y + "," + flag(mouseLeave));
  }

  @Override
  public void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount) {
    send("browser_evt-mouseclick_", x + "," + y + "," + flag(mouseUp) + "," + clickCount);
  }

  @Override
  public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) {
    send("browser_evt-mousewheel_", x + "," + y + "," + deltaX + "," + deltaY);
  }

  @Override
  public void wasResized() {
    send("browser_evt-resized_", "");
  }

  /**
   * "browserclose", then the buffer file is deleted. The peer gets no calls from here on. Never
   * throws: when the program is gone there is nothing left to close there.
   */
  @Override
  public void close() {
    if (!closed.compareAndSet(false, true)) {
      return;
    }
    try {
      host.request("browserclose", id);
    } catch (StandaloneException e) {
      LOG.log(System.Logger.Level.DEBUG, "browserclose " + id + " failed", e);
    } finally {
      host.browsers.remove(id, this);
      buffer.delete();
    }
  }

  public boolean isClosed() {
    return closed.get();
  }

  private String send(String prefix, String payload) {
    if (closed.get()) {
      throw new IllegalStateException("browser " + id + " is closed");
    }
    host.checkUsable();
    return host.request(prefix + id, payload);
  }

  private static String flag(boolean value) {
    return value ? "t" : "f";
  }

  // ---- Answers to the program, on the host's callback thread ----

  String answerViewRect() {
    Rectangle rect = livePeer().getViewRect();
    if (rect == null) {
      // The program then uses a 1 x 1 view and logs this text.
      throw new IllegalStateException("getViewRect answered null");
    }
    return rectangle(rect);
  }

  String answerRootScreenRect() {
    Rectangle rect = livePeer().getRootScreenRect();
    return rect == null ? "null" : rectangle(rect);
  }

  String answerScreenPoint(String payload) {
    String[] fields = payload.split(",", -1);
    if (fields.length != 2) {
      throw new IllegalArgumentException("view point must be x,y: " + payload);
    }
    Point point = livePeer().getScreenPoint(
        Integer.parseInt(fields[0].trim()), Integer.parseInt(fields[1].trim()));
    return point == null ? "null" : point.x() + "," + point.y();
  }

  String answerScreenInfo() {
    ScreenInfo info = livePeer().getScreenInfo();
    if (info == null || info.rect() == null || info.availableRect() == null) {
      // As in-process: without its rectangles a screen info is ignored and CEF's defaults apply.
      return "null";
    }
    float scale = info.deviceScaleFactor();
    if (!(scale > 0) || Float.isInfinite(scale)) {
      throw new IllegalArgumentException("device scale factor must be positive: " + scale);
    }
    return Float.toString(scale) + "," + info.colorDepth() + "," + info.colorDepthPerComponent()
        + "," + flag(info.isMonochrome()) + "," + rectangle(info.rect()) + ","
        + rectangle(info.availableRect());
  }

  String answerPaint(String payload) {
    String[] fields = payload.split(",", -1);
    if (fields.length != 2) {
      throw new IllegalArgumentException("frame size must be width,height: " + payload);
    }
    int width = Integer.parseInt(fields[0].trim());
    int height = Integer.parseInt(fields[1].trim());
    if (width <= 0 || height <= 0) {
      throw new IllegalArgumentException("frame size must be positive: " + payload);
    }
    if (closed.get()) {
      return ""; // a frame painted while closing: nobody to show it to
    }
    long bytes = (long) width * height * 4;
    if (bytes > buffer.size()) {
      // Only the first bytes of the frame are in the file: showing them would show garbage.
      if (droppedFrames.getAndIncrement() == 0) {
        LOG.log(System.Logger.Level.WARNING,
            "browser " + id + ": a " + width + "x" + height + " frame does not fit its "
                + buffer.size() + "-byte buffer file and is dropped (create the browser with a "
                + "larger buffer)");
      }
      return "";
    }
    ByteBuffer frame = buffer.view((int) bytes);
    peer.onPaint(frame, width, height);
    return "";
  }

  private RenderHandlerPeer livePeer() {
    if (closed.get()) {
      throw new IllegalStateException("browser " + id + " is closed");
    }
    return peer;
  }

  private static String rectangle(Rectangle r) {
    return r.x() + "," + r.y() + "," + r.width() + "," + r.height();
  }
}
