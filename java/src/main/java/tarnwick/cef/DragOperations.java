package tarnwick.cef;

/**
 * Drag operations with CEF's values ({@code cef_drag_operations_mask_t}); masks combine them with
 * {@code |}. A page's drop target accepts one of them; a drag allows a set.
 */
public final class DragOperations {
  private DragOperations() {}

  public static final int NONE = 0;
  public static final int COPY = 1;
  public static final int LINK = 2;
  public static final int GENERIC = 4;
  public static final int PRIVATE = 8;
  public static final int MOVE = 16;
  public static final int DELETE = 32;
  /** Every operation (CEF's UINT_MAX). */
  public static final int EVERY = -1;
}
