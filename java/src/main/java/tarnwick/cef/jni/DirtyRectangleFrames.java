package tarnwick.cef.jni;

import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import tarnwick.cef.Rectangle;

/**
 * What the native side calls on a peer that takes frames as their changed rectangles: the peer
 * implements this interface (looked up once when the browser is created, through the peer's own
 * class loader). Applications implement {@link tarnwick.cef.DirtyRectanglesPeer}; {@link
 * JNIBrowser} adapts it.
 *
 * <p>{@code buffer} is a duplicate of a direct buffer tavrel keeps for the browser and reuses: it
 * holds the whole frame, valid until {@code onPaint} returns, and only the rectangles changed since
 * the previous call were written into it. {@code dirtyRects} holds them as x, y, width, height
 * groups (never empty).
 */
public interface DirtyRectangleFrames {
  void onPaint(ByteBuffer buffer, int width, int height, int[] dirtyRects);

  /** The x, y, width, height groups of {@code groups} as rectangles (a short last group is left out). */
  static List<Rectangle> rectangles(int[] groups) {
    List<Rectangle> rects = new ArrayList<>(groups.length / 4);
    for (int i = 0; i + 3 < groups.length; i += 4) {
      rects.add(new Rectangle(groups[i], groups[i + 1], groups[i + 2], groups[i + 3]));
    }
    return Collections.unmodifiableList(rects);
  }
}
