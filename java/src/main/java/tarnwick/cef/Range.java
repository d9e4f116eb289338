package tarnwick.cef;

/**
 * A range of UTF-16 offsets in a text, {@code from} inclusive and {@code to} exclusive, as CEF's
 * {@code CefRange}. {@link #INVALID} stands for "none" (for a replacement range: the selection).
 * Any other range has {@code 0 <= from <= to}; the constructor refuses the rest with {@link
 * IllegalArgumentException}.
 */
public record Range(int from, int to) {
  public Range {
    if (!(from == -1 && to == -1) && (from < 0 || to < from)) {
      throw new IllegalArgumentException(
          "a range is -1,-1 (none) or has 0 <= from <= to: " + from + "," + to);
    }
  }

  /** No range. */
  public static final Range INVALID = new Range(-1, -1);

  /**
   * The range {@code from,to} where it is one, else {@link #INVALID}: for offsets a page reports,
   * which are not trusted.
   */
  public static Range orInvalid(int from, int to) {
    return (from == -1 && to == -1) || (from >= 0 && to >= from) ? new Range(from, to) : INVALID;
  }

  /** True unless this is {@link #INVALID}. */
  public boolean isValid() {
    return !equals(INVALID);
  }
}
