package tarnwick.cef;

/**
 * A range of UTF-16 offsets in a text, {@code from} inclusive and {@code to} exclusive, as CEF's
 * {@code CefRange}. {@link #INVALID} stands for "none" (for a replacement range: the selection).
 */
public record Range(int from, int to) {
  /** No range. */
  public static final Range INVALID = new Range(-1, -1);

  /** True unless this is {@link #INVALID}. */
  public boolean isValid() {
    return !equals(INVALID);
  }
}
