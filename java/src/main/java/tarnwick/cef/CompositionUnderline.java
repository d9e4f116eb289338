package tarnwick.cef;

import java.util.Objects;

/**
 * How a part of an input-method composition is underlined, as CEF's {@code
 * CefCompositionUnderline}: the {@code range} of the composition text it covers, the line's ARGB
 * {@code color}, the ARGB {@code backgroundColor} behind the text, and a {@code thick} line (the
 * part being converted).
 */
public record CompositionUnderline(Range range, int color, int backgroundColor, boolean thick) {
  public CompositionUnderline {
    Objects.requireNonNull(range, "range");
  }
}
