package tarnwick.cef.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;

/**
 * Frames under a direct-memory limit of 4 MB (this class's VM is started with
 * -XX:MaxDirectMemorySize=4m): what cannot get a buffer is dropped, counted and reported with its
 * cure; reused buffers need room for one frame only.
 */
class DirectMemoryLimitTest {
  /** Lines logged since the last call whose severity is one of {@code severities}. */
  private static List<String> log(String... severities) {
    return Arrays.stream(RenderHandlerProbe.takeLog())
        .filter(line -> Arrays.stream(severities).anyMatch(s -> line.startsWith(s + " ")))
        .collect(Collectors.toList());
  }

  @Test
  void aFrameWithoutRoomIsDroppedCountedAndReportedWithItsCure() {
    RecordingPeer peer = new RecordingPeer(8, 8);
    long handler = RenderHandlerProbe.create(peer);
    try {
      RenderHandlerProbe.takeLog();
      byte[] huge = new byte[1200 * 1024 * 4];
      RenderHandlerProbe.paint(handler, huge, 1200, 1024, false);
      RenderHandlerProbe.paint(handler, huge, 1200, 1024, false);
      assertEquals(0, peer.frameCount());
      assertEquals(2, RenderHandlerProbe.droppedFrames(handler));
      List<String> errors = log("ERROR");
      assertEquals(1, errors.size(), errors.toString());
      String error = errors.get(0);
      assertTrue(
          error.startsWith(
              "ERROR OnPaint: no direct buffer for a frame of 1200x1024 (java.lang.OutOfMemoryError"),
          error);
      assertTrue(
          error.endsWith(
              "frame dropped; raise -XX:MaxDirectMemorySize or give the peer reused buffers"
                  + " (tarnwick.cef.jni.ReusedFrameBuffers)"),
          error);

      byte[] small = new byte[4 * 4 * 4];
      Arrays.fill(small, (byte) 7);
      RenderHandlerProbe.paint(handler, small, 4, 4, false);
      assertArrayEquals(small, peer.lastFrame().pixels(), "the next frame that fits arrives");
    } finally {
      RenderHandlerProbe.release(handler);
    }
  }

  private static final class ReusingPeer extends RecordingPeer implements ReusedFrameBuffers {
    ReusingPeer() {
      super(1200, 800);
    }
  }

  @Test
  void reusedBuffersNeedRoomForOneFrameOnly() {
    ReusingPeer peer = new ReusingPeer();
    long handler = RenderHandlerProbe.create(peer);
    try {
      RenderHandlerProbe.takeLog();
      for (int i = 0; i < 10; i++) {
        byte[] pixels = new byte[1200 * 800 * 4];
        Arrays.fill(pixels, (byte) i);
        RenderHandlerProbe.paint(handler, pixels, 1200, 800, false);
        assertArrayEquals(pixels, peer.lastFrame().pixels(), "frame " + i);
      }
      assertEquals(10, peer.frameCount());
      assertEquals(0, RenderHandlerProbe.droppedFrames(handler));
      assertEquals(List.of(), log("WARNING", "ERROR"));
    } finally {
      RenderHandlerProbe.release(handler);
    }
  }
}
