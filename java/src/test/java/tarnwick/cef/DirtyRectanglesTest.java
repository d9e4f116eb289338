package tarnwick.cef;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.IntBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * Frames as their changed rectangles, in both modes: a peer that keeps its own picture and copies
 * only what the rectangles name ends up with exactly the pixels a whole-frame peer gets, after
 * many small changes and a resize. One JVM, one in-process runtime, one standalone host.
 */
class DirtyRectanglesTest {
  @TempDir Path temp;

  /** Keeps a picture of the view, updated only inside the rectangles it is given. */
  static final class PicturePeer implements DirtyRectanglesPeer {
    volatile Rectangle viewRect = new Rectangle(0, 0, 64, 48);
    int width;
    int height;
    int[] picture = new int[0];
    final List<List<Rectangle>> changes = new ArrayList<>();
    String failure;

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
      return null;
    }

    @Override
    public Point getScreenPoint(int viewX, int viewY) {
      return null;
    }

    @Override
    public synchronized void onPaint(ByteBuffer buffer, int width, int height,
        List<Rectangle> dirtyRects) {
      IntBuffer source = buffer.duplicate().order(ByteOrder.LITTLE_ENDIAN).asIntBuffer();
      if (width != this.width || height != this.height) {
        if (!dirtyRects.equals(List.of(new Rectangle(0, 0, width, height)))) {
          failure = "a new size came with " + dirtyRects;
        }
        this.width = width;
        this.height = height;
        picture = new int[width * height];
      }
      for (Rectangle r : dirtyRects) {
        if (r.x() < 0 || r.y() < 0 || r.x() + r.width() > width || r.y() + r.height() > height) {
          failure = "rectangle outside the frame: " + r;
          continue;
        }
        for (int y = r.y(); y < r.y() + r.height(); y++) {
          source.get(y * width + r.x(), picture, y * width + r.x(), r.width());
        }
      }
      changes.add(dirtyRects);
    }

    synchronized int slot(int i) {
      return picture.length > i ? picture[i] : 0;
    }

    synchronized int[] picture() {
      return picture.clone();
    }
  }

  private static int[] ints(TestPeer.Frame frame) {
    int[] out = new int[frame.width() * frame.height()];
    ByteBuffer.wrap(frame.bgra()).order(ByteOrder.LITTLE_ENDIAN).asIntBuffer().get(out);
    return out;
  }

  private static int encoded(int value) {
    return 0xFF000000 | (value & 0xFFFFFF);
  }

  private void checkMode(CefRuntime.Mode mode) throws Exception {
    Path dir = Files.createDirectories(temp.resolve(mode.toString()));
    try (CefRuntime runtime = CefRuntimes.create(mode, dir)) {
      PicturePeer changed = new PicturePeer();
      TestPeer whole = new TestPeer(64, 48);
      Browser a = runtime.createBrowser("about:blank", changed);
      Browser b = runtime.createBrowser("about:blank", whole);
      pumpUntil(runtime, "browsers ready", () -> a.isReady() && b.isReady());
      int viewWidth = 64;
      int viewHeight = 48;
      for (int i = 0; i < 40; i++) {
        if (i == 25) {
          changed.viewRect = new Rectangle(0, 0, 80, 60);
          whole.viewRect = new Rectangle(0, 0, 80, 60);
          a.wasResized();
          b.wasResized();
          viewWidth = 80;
          viewHeight = 60;
        }
        int x = 2 + (i * 7) % (viewWidth - 4);
        int y = 2 + (i * 5) % (viewHeight - 4);
        a.sendMouseMoveEvent(x, y, false);
        b.sendMouseMoveEvent(x, y, false);
        int w = viewWidth;
        int h = viewHeight;
        // Slots 2 and 3 of the data row hold the mouse position, 8 and 9 the view size.
        pumpUntil(runtime, mode + " step " + i, () -> {
          TestPeer.Frame f = whole.latest();
          return f != null && f.width() == w && f.slot(2) == x && f.slot(3) == y
              && changed.slot(2) == encoded(x) && changed.slot(3) == encoded(y)
              && changed.slot(8) == encoded(w);
        });
        assertArrayEquals(ints(whole.latest()), changed.picture(), mode + " step " + i);
      }
      synchronized (changed) {
        assertEquals(null, changed.failure, mode.toString());
        assertTrue(changed.changes.stream().anyMatch(rects -> rects.stream()
                .allMatch(r -> r.width() * r.height() < 64 * 48 / 4)),
            mode + ": some frame came as small rectangles");
      }
    }
  }

  @Test
  void changedRectanglesGiveTheWholeFramesPixelsInProcess() throws Exception {
    checkMode(CefRuntime.Mode.IN_PROCESS);
  }

  @Test
  void changedRectanglesGiveTheWholeFramesPixelsOutOfProcess() throws Exception {
    checkMode(CefRuntime.Mode.OUT_OF_PROCESS);
  }
}
