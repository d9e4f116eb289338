package tarnwick.cef;

import java.nio.ByteBuffer;
import java.util.List;

/**
 * A render-handler peer that takes each frame together with the rectangles that changed since the
 * frame before, so it can update only those (a blinking caret costs its few pixels, not the whole
 * view). Works the same in both modes: implementing this interface is the opt-in.
 *
 * <p>The buffer always holds the complete frame (width x height BGRA pixels, rows top to bottom, no
 * padding) and is valid only until {@code onPaint} returns: tavrel keeps one buffer per browser and
 * writes only the changed rectangles into it, so the pixels outside {@code dirtyRects} are those of
 * the frame this peer got before. The rectangles lie inside the frame and cover everything that
 * differs from that frame; the first frame, a frame of a new size and any frame tavrel could not
 * deliver as a change come with one rectangle covering the whole frame.
 *
 * <p>Calls come on the same thread as every other peer call.
 */
public interface DirtyRectanglesPeer extends RenderHandlerPeer {
  /** One frame and what changed in it; {@code dirtyRects} is never empty. */
  void onPaint(ByteBuffer buffer, int width, int height, List<Rectangle> dirtyRects);

  /** A whole frame: the same as {@code onPaint} with one rectangle covering it. */
  @Override
  default void onPaint(ByteBuffer buffer, int width, int height) {
    onPaint(buffer, width, height, List.of(new Rectangle(0, 0, width, height)));
  }
}
