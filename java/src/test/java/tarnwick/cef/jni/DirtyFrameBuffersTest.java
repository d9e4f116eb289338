package tarnwick.cef.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * The native side of changed rectangles: a peer that takes them gets one kept buffer into which
 * only the rectangles are copied (the rest shows the frame it got before), and the whole frame
 * whenever it could not follow the changes.
 */
class DirtyFrameBuffersTest {
  /** Keeps a copy of each buffer and its rectangles; may paint again inside onPaint. */
  static final class ChangesPeer extends RecordingPeer implements DirtyRectangleFrames {
    final List<byte[]> buffers = new ArrayList<>();
    final List<int[]> rects = new ArrayList<>();
    long handler;
    byte[] nested; // painted (whole, rectangle 0,0,1,1) inside the next onPaint
    boolean failNext;

    ChangesPeer() {
      super(2, 3);
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height, int[] dirtyRects) {
      byte[] copy = new byte[buffer.remaining()];
      buffer.duplicate().get(copy);
      buffers.add(copy);
      rects.add(dirtyRects.clone());
      if (nested != null) {
        byte[] inner = nested;
        nested = null;
        RenderHandlerProbe.paintChanged(handler, inner, width, height, false, new int[] {0, 0, 1, 1});
      }
      if (failNext) {
        failNext = false;
        throw failure;
      }
    }

    byte[] lastBuffer() {
      return buffers.get(buffers.size() - 1);
    }

    int[] lastRects() {
      return rects.get(rects.size() - 1);
    }
  }

  private static byte[] frame(int seed) {
    byte[] pixels = new byte[2 * 3 * 4];
    for (int i = 0; i < pixels.length; i++) {
      pixels[i] = (byte) (seed * 31 + i);
    }
    return pixels;
  }

  // `base` with the pixel (x, y) of a 2-wide frame taken from `from`.
  private static byte[] withPixel(byte[] base, byte[] from, int x, int y) {
    byte[] out = base.clone();
    System.arraycopy(from, (y * 2 + x) * 4, out, (y * 2 + x) * 4, 4);
    return out;
  }

  @Test
  void onlyTheRectanglesAreCopiedAndEverythingElseComesWhole() {
    ChangesPeer peer = new ChangesPeer();
    long handler = RenderHandlerProbe.create(peer);
    peer.handler = handler;
    int[] whole = {0, 0, 2, 3};
    try {
      RenderHandlerProbe.paintChanged(handler, frame(1), 2, 3, false, new int[] {1, 1, 1, 1});
      assertArrayEquals(frame(1), peer.lastBuffer(), "the first frame");
      assertArrayEquals(whole, peer.lastRects());

      // Only (1,1) is copied, although the source differs everywhere.
      RenderHandlerProbe.paintChanged(handler, frame(2), 2, 3, false, new int[] {1, 1, 1, 1});
      assertArrayEquals(withPixel(frame(1), frame(2), 1, 1), peer.lastBuffer());
      assertArrayEquals(new int[] {1, 1, 1, 1}, peer.lastRects());
      // Clipped to the frame; one outside it is left out.
      byte[] before = peer.lastBuffer();
      RenderHandlerProbe.paintChanged(handler, frame(3), 2, 3, false,
          new int[] {-4, 2, 5, 9, 7, 7, 1, 1});
      assertArrayEquals(new int[] {0, 2, 1, 1}, peer.lastRects());
      assertArrayEquals(withPixel(before, frame(3), 0, 2), peer.lastBuffer());

      // Whole: a nested paint (a fresh buffer), the frame after it, a popup and the view after it,
      // the frame after a peer that threw.
      peer.nested = frame(5);
      RenderHandlerProbe.paintChanged(handler, frame(4), 2, 3, false, new int[] {0, 0, 1, 1});
      assertArrayEquals(frame(5), peer.lastBuffer(), "the nested frame");
      assertArrayEquals(whole, peer.lastRects());
      RenderHandlerProbe.paintChanged(handler, frame(6), 2, 3, false, new int[] {0, 0, 1, 1});
      assertArrayEquals(frame(6), peer.lastBuffer());
      assertArrayEquals(whole, peer.lastRects());
      RenderHandlerProbe.paintChanged(handler, frame(7), 2, 3, true, new int[] {0, 0, 1, 1});
      assertArrayEquals(whole, peer.lastRects(), "a popup");
      RenderHandlerProbe.paintChanged(handler, frame(8), 2, 3, false, new int[] {0, 0, 1, 1});
      assertArrayEquals(frame(8), peer.lastBuffer());
      assertArrayEquals(whole, peer.lastRects(), "the view after a popup");
      peer.failNext = true;
      RenderHandlerProbe.paintChanged(handler, frame(9), 2, 3, false, new int[] {0, 0, 2, 3});
      RenderHandlerProbe.paintChanged(handler, frame(10), 2, 3, false, new int[] {0, 0, 1, 1});
      assertArrayEquals(frame(10), peer.lastBuffer());
      assertArrayEquals(whole, peer.lastRects(), "after the peer threw");
      assertEquals(0, RenderHandlerProbe.droppedFrames(handler));
    } finally {
      RenderHandlerProbe.release(handler);
    }
  }
}
