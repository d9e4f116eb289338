package tarnwick.cef;

/**
 * Serves the requests of one scheme and domain registered with {@link
 * CefRuntime#registerResourceHandler}. Called on a resource thread of the runtime, never the thread
 * that pumps, possibly on several threads at once: a slow handler delays only its own request.
 */
@FunctionalInterface
public interface ResourceHandler {
  /**
   * Answers {@code request}; null answers 404. An exception answers 500 and is logged with its
   * message.
   */
  ResourceResponse handle(ResourceRequest request) throws Exception;
}
