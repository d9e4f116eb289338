package tarnwick.cef;

/** A point in screen coordinates. The native side reads the fields {@code x} and {@code y}. */
public record Point(int x, int y) {}
