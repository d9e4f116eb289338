package tarnwick.cef.swing;

import java.awt.Cursor;
import java.awt.GraphicsEnvironment;
import java.awt.Point;
import java.awt.Toolkit;
import java.awt.image.BufferedImage;
import tarnwick.cef.CursorType;

/**
 * The AWT cursor for each cursor type a page asks for. AWT's predefined cursors cover the pointer,
 * hand, I-beam, wait, crosshair, move and the eight resize directions; "none" is a blank custom
 * cursor where the toolkit can make one; everything else shows the default pointer. Stateless.
 */
final class AwtCursors {
  private static volatile Cursor blank;

  private AwtCursors() {}

  /** The predefined AWT cursor type ({@link Cursor#DEFAULT_CURSOR} ...) for {@code type}. */
  static int predefinedType(CursorType type) {
    switch (type) {
      case HAND:
        return Cursor.HAND_CURSOR;
      case IBEAM:
      case VERTICAL_TEXT:
        return Cursor.TEXT_CURSOR;
      case WAIT:
      case PROGRESS:
        return Cursor.WAIT_CURSOR;
      case CROSS:
      case CELL:
        return Cursor.CROSSHAIR_CURSOR;
      case MOVE:
      case MIDDLE_PANNING:
      case GRAB:
      case GRABBING:
        return Cursor.MOVE_CURSOR;
      case NORTH_RESIZE:
      case NORTH_SOUTH_RESIZE:
      case ROW_RESIZE:
        return Cursor.N_RESIZE_CURSOR;
      case SOUTH_RESIZE:
        return Cursor.S_RESIZE_CURSOR;
      case EAST_RESIZE:
      case EAST_WEST_RESIZE:
      case COLUMN_RESIZE:
        return Cursor.E_RESIZE_CURSOR;
      case WEST_RESIZE:
        return Cursor.W_RESIZE_CURSOR;
      case NORTHEAST_RESIZE:
      case NORTHEAST_SOUTHWEST_RESIZE:
        return Cursor.NE_RESIZE_CURSOR;
      case NORTHWEST_RESIZE:
      case NORTHWEST_SOUTHEAST_RESIZE:
        return Cursor.NW_RESIZE_CURSOR;
      case SOUTHEAST_RESIZE:
        return Cursor.SE_RESIZE_CURSOR;
      case SOUTHWEST_RESIZE:
        return Cursor.SW_RESIZE_CURSOR;
      default:
        return Cursor.DEFAULT_CURSOR;
    }
  }

  /** The cursor to show for {@code type}. */
  static Cursor cursor(CursorType type) {
    if (type == CursorType.NONE) {
      Cursor none = blankCursor();
      if (none != null) {
        return none;
      }
    }
    return Cursor.getPredefinedCursor(predefinedType(type));
  }

  // A fully transparent custom cursor; null where the toolkit makes none (headless, no support).
  private static Cursor blankCursor() {
    Cursor cursor = blank;
    if (cursor == null && !GraphicsEnvironment.isHeadless()) {
      try {
        Toolkit toolkit = Toolkit.getDefaultToolkit();
        java.awt.Dimension size = toolkit.getBestCursorSize(16, 16);
        if (size.width > 0 && size.height > 0) {
          BufferedImage image =
              new BufferedImage(size.width, size.height, BufferedImage.TYPE_INT_ARGB);
          cursor = toolkit.createCustomCursor(image, new Point(0, 0), "tavrel-none");
          blank = cursor;
        }
      } catch (RuntimeException e) {
        // No custom cursors here: the default pointer it is.
      }
    }
    return cursor;
  }
}
