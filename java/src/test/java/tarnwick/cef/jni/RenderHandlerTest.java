package tarnwick.cef.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.LongFunction;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/** The native render handler called directly (no browser), answering from a Java peer. */
class RenderHandlerTest {
  private RecordingPeer peer;
  private long handler;

  @BeforeEach
  void createHandler() {
    peer = new RecordingPeer(800, 600);
    handler = RenderHandlerProbe.create(peer);
    RenderHandlerProbe.takeLog();
  }

  @AfterEach
  void releaseHandler() {
    RenderHandlerProbe.release(handler);
  }

  private static List<String> log() {
    return Arrays.asList(RenderHandlerProbe.takeLog());
  }

  private static long count(List<String> lines, String line) {
    return lines.stream().filter(line::equals).count();
  }

  @Test
  void viewRectIsNeverEmptyForCef() {
    record Case(Rectangle answer, int[] expected, long warnings) {}
    List<Case> cases =
        List.of(
            new Case(new Rectangle(10, 20, 800, 600), new int[] {10, 20, 800, 600}, 0),
            new Case(new Rectangle(0, 0, 0, 0), new int[] {0, 0, 1, 1}, 1),
            new Case(new Rectangle(5, 6, 800, 0), new int[] {5, 6, 801, 1}, 1),
            new Case(new Rectangle(0, 0, 0, 600), new int[] {0, 0, 1, 601}, 1),
            new Case(new Rectangle(0, 0, -5, 7), new int[] {0, 0, -5, 7}, 0));
    String warning = "WARNING zero-sized view rect, enlarging to avoid crash of renderer";
    for (Case c : cases) {
      peer.viewRect = c.answer();
      for (int call = 0; call < 2; call++) {
        assertArrayEquals(c.expected(), RenderHandlerProbe.viewRect(handler), c.toString());
        List<String> lines = log();
        assertEquals(1, count(lines, "INFO GetViewRect"), c.toString());
        assertEquals(c.warnings(), count(lines, warning), c.toString());
      }
    }

    peer.viewRect = null;
    assertArrayEquals(new int[] {0, 0, 1, 1}, RenderHandlerProbe.viewRect(handler));
    assertEquals(1, count(log(), "WARNING getViewRect returned null, using 0,0,1,1"));
  }

  @Test
  void optionalAnswersAreTakenAndNullsAnswerFalse() {
    assertArrayEquals(new int[] {0, -9, -9, -9, -9}, RenderHandlerProbe.rootScreenRect(handler));
    peer.rootScreenRect = new Rectangle(7, 8, 1024, 768);
    assertArrayEquals(new int[] {1, 7, 8, 1024, 768}, RenderHandlerProbe.rootScreenRect(handler));
    assertEquals(2, count(log(), "INFO GetRootScreenRect"));

    assertArrayEquals(new int[] {0, -9, -9}, RenderHandlerProbe.screenPoint(handler, 3, 4));
    peer.answerScreenPoint = true;
    assertArrayEquals(new int[] {1, 1003, 2004}, RenderHandlerProbe.screenPoint(handler, 3, 4));
    assertEquals(List.of(), log(), "GetScreenPoint logs nothing");

    double[] untouched = {0, 1, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9, -9};
    assertArrayEquals(untouched, RenderHandlerProbe.screenInfo(handler));
    Rectangle screen = new Rectangle(0, 0, 1920, 1080);
    Rectangle available = new Rectangle(0, 30, 1920, 1050);
    for (boolean monochrome : new boolean[] {true, false}) {
      peer.screenInfo = new ScreenInfo(1.5f, 24, 8, monochrome, screen, available);
      double[] expected = {1, 1.5, 24, 8, monochrome ? 1 : 0, 0, 0, 1920, 1080, 0, 30, 1920, 1050};
      assertArrayEquals(expected, RenderHandlerProbe.screenInfo(handler));
    }
    peer.screenInfo = new ScreenInfo(2f, 24, 8, false, screen, null);
    assertArrayEquals(untouched, RenderHandlerProbe.screenInfo(handler));
    List<String> lines = log();
    assertEquals(4, count(lines, "INFO GetScreenInfo"));
    assertEquals(
        1,
        count(lines, "WARNING getScreenInfo returned a ScreenInfo without rect or availableRect"));
  }

  @Test
  void everyFrameArrivesWholeInAFreshDirectBuffer() {
    List<ByteBuffer> buffers = new ArrayList<>();
    RenderHandlerPeer keeping =
        new RecordingPeer(2, 3) {
          @Override
          public void onPaint(ByteBuffer buffer, int width, int height) {
            buffers.add(buffer);
            super.onPaint(buffer, width, height);
          }
        };
    long keepingHandler = RenderHandlerProbe.create(keeping);
    try {
      byte[] pixels = new byte[24];
      for (int i = 0; i < pixels.length; i++) {
        pixels[i] = (byte) (i * 11 + 1);
      }
      RenderHandlerProbe.paint(keepingHandler, pixels, 2, 3, false);
      RenderHandlerProbe.paint(keepingHandler, pixels, 2, 3, false);
      RecordingPeer.Frame frame = ((RecordingPeer) keeping).lastFrame();
      assertEquals(2, frame.width());
      assertEquals(3, frame.height());
      assertEquals(24, frame.capacity());
      assertTrue(frame.direct());
      assertArrayEquals(pixels, frame.pixels());
      assertEquals(2, buffers.size());
      assertNotSame(buffers.get(0), buffers.get(1));
      assertEquals(0, buffers.get(0).position());

      RenderHandlerProbe.paint(keepingHandler, new byte[100 * 50 * 4], 100, 50, true);
      frame = ((RecordingPeer) keeping).lastFrame();
      assertEquals(100, frame.width());
      assertEquals(50, frame.height());
      assertEquals(20_000, frame.capacity());
    } finally {
      RenderHandlerProbe.release(keepingHandler);
    }
  }

  /**
   * A peer that takes reused buffers, keeps every buffer, tampers with each one's position and, when
   * told, paints a nested frame from inside onPaint (as a peer pumping the loop there would).
   */
  private static final class ReusingPeer extends RecordingPeer implements ReusedFrameBuffers {
    final List<ByteBuffer> kept = new ArrayList<>();
    final List<byte[]> readAfterNestedPaint = new ArrayList<>();
    long handler;
    byte[] nested;

    ReusingPeer() {
      super(2, 3);
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height) {
      assertEquals(0, buffer.position());
      assertEquals(width * height * 4, buffer.limit());
      super.onPaint(buffer, width, height);
      kept.add(buffer);
      byte[] inner = nested;
      if (inner != null) {
        nested = null;
        RenderHandlerProbe.paint(handler, inner, width, height, false);
        readAfterNestedPaint.add(contents(buffer));
      }
      buffer.position(buffer.limit() / 2).order(java.nio.ByteOrder.LITTLE_ENDIAN);
    }
  }

  private static byte[] pixels(int size, int seed) {
    byte[] pixels = new byte[size];
    for (int i = 0; i < size; i++) {
      pixels[i] = (byte) (seed * 31 + i);
    }
    return pixels;
  }

  private static byte[] contents(ByteBuffer buffer) {
    byte[] copy = new byte[buffer.capacity()];
    buffer.duplicate().clear().get(copy);
    return copy;
  }

  @Test
  void reusedBuffersCarryEveryFrameWholeAndANestedPaintTearsNothing() {
    ReusingPeer reusing = new ReusingPeer();
    long reusingHandler = RenderHandlerProbe.create(reusing);
    reusing.handler = reusingHandler;
    try {
      for (int frame = 0; frame < 4; frame++) {
        RenderHandlerProbe.paint(reusingHandler, pixels(24, frame), 2, 3, false);
        RecordingPeer.Frame received = reusing.lastFrame();
        assertArrayEquals(pixels(24, frame), received.pixels(), "frame " + frame);
        assertEquals(24, received.capacity());
        assertTrue(received.direct());
      }
      // One buffer serves frame after frame: one kept from the first frame reads the latest.
      assertArrayEquals(pixels(24, 3), contents(reusing.kept.get(0)));

      // A paint nested in onPaint goes elsewhere: the outer frame is still whole after it.
      reusing.nested = pixels(24, 5);
      RenderHandlerProbe.paint(reusingHandler, pixels(24, 4), 2, 3, false);
      assertArrayEquals(pixels(24, 5), reusing.lastFrame().pixels(), "the nested frame");
      assertArrayEquals(pixels(24, 4), reusing.readAfterNestedPaint.get(0), "the outer frame");

      // A new size makes new buffers; ones kept from the old size still read their last pixels.
      RenderHandlerProbe.paint(reusingHandler, pixels(20_000, 9), 100, 50, true);
      assertArrayEquals(pixels(20_000, 9), reusing.lastFrame().pixels());
      assertEquals(20_000, reusing.lastFrame().capacity());
      assertArrayEquals(pixels(24, 4), contents(reusing.kept.get(0)));
      assertEquals(0, RenderHandlerProbe.droppedFrames(reusingHandler));
    } finally {
      RenderHandlerProbe.release(reusingHandler);
    }
  }

  @Test
  void acceleratedPaintWarnsAndCallsNoJava() {
    RenderHandlerProbe.acceleratedPaint(handler);
    RenderHandlerProbe.acceleratedPaint(handler);
    assertEquals(2, count(log(), "WARNING OnAcceleratedPaint not implemented!"));
    assertEquals(0, peer.frameCount());
  }

  @Test
  void throwingPeerMethodsFallBackAndTheNextCallbackWorks() {
    peer.rootScreenRect = new Rectangle(1, 2, 3, 4);
    peer.screenInfo = ScreenInfo.of(640, 480);
    peer.answerScreenPoint = true;
    record Case(String method, LongFunction<String> call, String fallback, String normal) {}
    List<Case> cases =
        List.of(
            new Case(
                "getViewRect",
                h -> Arrays.toString(RenderHandlerProbe.viewRect(h)),
                "[0, 0, 1, 1]",
                "[0, 0, 800, 600]"),
            new Case(
                "getRootScreenRect",
                h -> Arrays.toString(RenderHandlerProbe.rootScreenRect(h)),
                "[0, -9, -9, -9, -9]",
                "[1, 1, 2, 3, 4]"),
            new Case(
                "getScreenPoint",
                h -> Arrays.toString(RenderHandlerProbe.screenPoint(h, 5, 6)),
                "[0, -9, -9]",
                "[1, 1005, 2006]"),
            new Case(
                "getScreenInfo",
                h -> String.valueOf(RenderHandlerProbe.screenInfo(h)[0]),
                "0.0",
                "1.0"),
            new Case(
                "onPaint",
                h -> {
                  RenderHandlerProbe.paint(h, new byte[4], 1, 1, false);
                  return "frames " + peer.frameCount();
                },
                "frames 1",
                "frames 2"));
    String warning =
        "Java exception in %s: java.lang.IllegalStateException: peer failed on purpose";
    for (Case c : cases) {
      peer.failingMethod = c.method();
      assertEquals(c.fallback(), c.call().apply(handler), c.method());
      assertEquals(1, count(log(), "WARNING " + String.format(warning, c.method())), c.method());
      peer.failingMethod = null;
      assertEquals(c.normal(), c.call().apply(handler), c.method());
    }
  }

  @Test
  void peersOfDifferentClassesEachAnswerThroughTheirOwnMethods() {
    RenderHandlerPeer other =
        new RenderHandlerPeer() {
          @Override
          public Rectangle getRootScreenRect() {
            return new Rectangle(9, 9, 9, 9);
          }

          @Override
          public Rectangle getViewRect() {
            return new Rectangle(1, 2, 30, 40);
          }

          @Override
          public ScreenInfo getScreenInfo() {
            return null;
          }

          @Override
          public Point getScreenPoint(int viewX, int viewY) {
            return new Point(-viewX, -viewY);
          }

          @Override
          public void onPaint(ByteBuffer buffer, int width, int height) {}
        };
    long otherHandler = RenderHandlerProbe.create(other);
    try {
      for (int round = 0; round < 2; round++) {
        assertArrayEquals(new int[] {0, 0, 800, 600}, RenderHandlerProbe.viewRect(handler));
        assertArrayEquals(new int[] {1, 2, 30, 40}, RenderHandlerProbe.viewRect(otherHandler));
        assertArrayEquals(new int[] {1, -3, -4}, RenderHandlerProbe.screenPoint(otherHandler, 3, 4));
        assertArrayEquals(new int[] {0, -9, -9}, RenderHandlerProbe.screenPoint(handler, 3, 4));
      }
    } finally {
      RenderHandlerProbe.release(otherHandler);
    }
  }

  @Test
  void objectWithoutPeerMethodsIsReportedAndEveryCallbackFallsBack() {
    long bare = RenderHandlerProbe.create(new Object());
    try {
      List<String> lines = log();
      assertTrue(
          lines.contains(
              "ERROR Failed to resolve Method getViewRect ( ()Ltarnwick/cef/Rectangle;)"),
          lines.toString());
      assertTrue(
          lines.contains("ERROR Failed to resolve Method onPaint ( (Ljava/nio/ByteBuffer;II)V)"),
          lines.toString());
      assertArrayEquals(new int[] {0, 0, 1, 1}, RenderHandlerProbe.viewRect(bare));
      assertArrayEquals(new int[] {0, -9, -9, -9, -9}, RenderHandlerProbe.rootScreenRect(bare));
      assertArrayEquals(new int[] {0, -9, -9}, RenderHandlerProbe.screenPoint(bare, 1, 1));
      assertEquals(0.0, RenderHandlerProbe.screenInfo(bare)[0]);
      RenderHandlerProbe.paint(bare, new byte[4], 1, 1, false);
    } finally {
      RenderHandlerProbe.release(bare);
    }
    assertTrue(log().contains("VERBOSE1 destroying RenderHandler"));
  }
}
