package tarnwick.cef;

/** Keeps something registered until it is closed; closing twice does nothing. */
public interface Registration extends AutoCloseable {
  @Override
  void close();
}
