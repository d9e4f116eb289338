package tarnwick.cef;

/**
 * The screen a view is shown on. The native side reads every field directly, so their names and
 * types are fixed; {@code rect} and {@code availableRect} must not be null (a screen info without them
 * is ignored and the runtime's defaults apply).
 *
 * @param deviceScaleFactor device pixels per view pixel; frames are painted at the view size times it
 * @param colorDepth bits per pixel
 * @param colorDepthPerComponent bits per colour component
 * @param isMonochrome whether the screen is monochrome
 * @param rect the whole screen
 * @param availableRect the part of the screen that windows may use
 */
public record ScreenInfo(
    float deviceScaleFactor,
    int colorDepth,
    int colorDepthPerComponent,
    boolean isMonochrome,
    Rectangle rect,
    Rectangle availableRect) {

  /** A screen of {@code width} x {@code height} at scale 1, 32 bits per pixel, in colour. */
  public static ScreenInfo of(int width, int height) {
    Rectangle screen = new Rectangle(0, 0, width, height);
    return new ScreenInfo(1.0f, 32, 8, false, screen, screen);
  }
}
