package tarnwick.cef;

/**
 * The window features a page gave {@code window.open} (position and size, in view pixels); a
 * value the page did not give is absent.
 */
public final class PopupFeatures {
  /** No features given (a plain link with target=_blank, or window.open without them). */
  public static final PopupFeatures NONE = new PopupFeatures(null, null, null, null);

  private final Integer x;
  private final Integer y;
  private final Integer width;
  private final Integer height;

  /** Null for a value the page did not give. */
  public PopupFeatures(Integer x, Integer y, Integer width, Integer height) {
    this.x = x;
    this.y = y;
    this.width = width;
    this.height = height;
  }

  public Integer x() {
    return x;
  }

  public Integer y() {
    return y;
  }

  public Integer width() {
    return width;
  }

  public Integer height() {
    return height;
  }

  @Override
  public String toString() {
    return "PopupFeatures[x=" + x + ", y=" + y + ", width=" + width + ", height=" + height + "]";
  }
}
