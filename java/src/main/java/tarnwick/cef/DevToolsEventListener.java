package tarnwick.cef;

/**
 * Hears the DevTools protocol events of one browser ({@link Browser#addDevToolsEventListener}):
 * those of the domains the application enabled through {@link Browser#executeDevToolsMethod}
 * (for example {@code Page.frameNavigated} after {@code Page.enable}). Called on the thread that
 * delivers the browser's other events.
 */
@FunctionalInterface
public interface DevToolsEventListener {
  /** {@code method} is the event's name, {@code paramsJson} its "params" object as JSON text. */
  void onDevToolsEvent(Browser browser, String method, String paramsJson);
}
