package tarnwick.cef;

import java.util.List;
import java.util.Objects;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.function.Consumer;

/**
 * The DevTools event listeners of one browser, for the runtimes' browsers: registrations that
 * compose, and the switch that asks the native side for events only while there is a listener.
 *
 * <p>Thread safety: safe. Listeners are added and removed on any thread; {@link #deliver} runs on
 * the thread that delivers the browser's events. The switch runs under this object's lock, so it
 * sees the listeners come and go in order.
 */
public final class DevToolsListeners {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef");

  private final List<DevToolsEventListener> listeners = new CopyOnWriteArrayList<>();
  private final Consumer<Boolean> eventsWanted;

  /** {@code eventsWanted} turns the native side's events on (true) or off; it may throw. */
  public DevToolsListeners(Consumer<Boolean> eventsWanted) {
    this.eventsWanted = eventsWanted;
  }

  /** Adds {@code listener}; the first one turns the events on. */
  public synchronized Registration add(DevToolsEventListener listener) {
    Objects.requireNonNull(listener, "listener");
    if (listeners.isEmpty()) {
      eventsWanted.accept(true);
    }
    listeners.add(listener);
    AtomicBoolean removed = new AtomicBoolean();
    return () -> {
      if (removed.compareAndSet(false, true)) {
        remove(listener);
      }
    };
  }

  private synchronized void remove(DevToolsEventListener listener) {
    listeners.remove(listener);
    if (listeners.isEmpty()) {
      try {
        eventsWanted.accept(false);
      } catch (RuntimeException e) {
        // A closed browser has no events to stop.
        LOG.log(System.Logger.Level.DEBUG, "DevTools events not turned off: " + e);
      }
    }
  }

  /** Hands an event to every listener; one that throws is logged and the others still hear it. */
  public void deliver(Browser browser, String method, String paramsJson) {
    for (DevToolsEventListener listener : listeners) {
      try {
        listener.onDevToolsEvent(browser, method, paramsJson);
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "DevTools event listener failed on " + method, e);
      }
    }
  }
}
