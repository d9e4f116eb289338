package tarnwick.cef;

/**
 * A rectangle in pixels. The native side reads the fields {@code x}, {@code y}, {@code width} and
 * {@code height} directly, so their names and types are fixed.
 */
public record Rectangle(int x, int y, int width, int height) {}
