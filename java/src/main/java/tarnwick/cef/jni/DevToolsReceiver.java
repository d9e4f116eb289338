package tarnwick.cef.jni;

/**
 * Receives what a browser's DevTools agent answers ({@link JNIBrowser#devToolsMethod}) and the
 * events of the domains enabled ({@link JNIBrowser#devToolsEvents}). Called on CEF's UI thread
 * (the thread that pumps); JSON comes as its UTF-8 bytes, whole.
 */
public interface DevToolsReceiver {
  /** The result object ({@code success}) or DevTools' error object. */
  default void onDevToolsResult(boolean success, byte[] json) {}

  /** An event: its method name and its params object. */
  default void onDevToolsEvent(String method, byte[] paramsJson) {}
}
