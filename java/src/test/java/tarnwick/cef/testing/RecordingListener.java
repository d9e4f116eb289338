package tarnwick.cef.testing;

import static org.junit.jupiter.api.Assertions.fail;

import java.util.ArrayList;
import java.util.List;
import java.util.function.Predicate;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.ContextMenuCallback;
import tarnwick.cef.ContextMenuParams;
import tarnwick.cef.CursorType;
import tarnwick.cef.MenuItem;

/**
 * A listener that writes every event as one line ("title First", "loading t,f,f", "cursor HAND" ...)
 * for tests of both modes. Thread-safe.
 */
public final class RecordingListener implements BrowserListener {
  private final List<String> events = new ArrayList<>(); // guarded by this
  private volatile Browser lastBrowser;
  private volatile Menu lastMenu;
  private volatile boolean mouse;

  @Override
  public void onLoadStart(Browser browser) {
    add(browser, "loadStart");
  }

  @Override
  public void onLoadEnd(Browser browser, int httpStatusCode) {
    add(browser, "loadEnd " + httpStatusCode);
  }

  @Override
  public void onLoadError(Browser browser, int errorCode, String errorText, String failedUrl) {
    add(browser, "loadError " + errorCode + " " + errorText + " " + failedUrl);
  }

  @Override
  public void onLoadingStateChange(
      Browser browser, boolean isLoading, boolean canGoBack, boolean canGoForward) {
    add(browser, "loading " + flag(isLoading) + "," + flag(canGoBack) + "," + flag(canGoForward));
  }

  @Override
  public void onTitleChange(Browser browser, String title) {
    add(browser, "title " + title);
  }

  @Override
  public void onAddressChange(Browser browser, String url) {
    add(browser, "address " + url);
  }

  @Override
  public void onCursorChange(Browser browser, CursorType cursor) {
    add(browser, "cursor " + cursor);
  }

  /**
   * A listener that also records tooltips ("tooltip TEXT"), status texts ("status URL") and
   * context menus ("contextmenu LINK", kept for {@link #lastMenu} and taken); the plain one hears
   * none of them.
   */
  public static RecordingListener withMouse() {
    RecordingListener listener = new RecordingListener();
    listener.mouse = true;
    return listener;
  }

  @Override
  public void onTooltip(Browser browser, String text) {
    if (mouse) {
      add(browser, "tooltip " + text);
    }
  }

  @Override
  public void onStatusMessage(Browser browser, String text) {
    if (mouse) {
      add(browser, "status " + text);
    }
  }

  @Override
  public boolean onContextMenu(Browser browser, ContextMenuParams params, List<MenuItem> items,
      ContextMenuCallback callback) {
    if (!mouse) {
      return false;
    }
    lastMenu = new Menu(params, items, callback);
    add(browser, "contextmenu " + params.linkUrl());
    return true;
  }

  /** A context menu the listener took. */
  public record Menu(ContextMenuParams params, List<MenuItem> items, ContextMenuCallback callback) {}

  /** The last context menu, or null. */
  public Menu lastMenu() {
    return lastMenu;
  }

  /** The events so far, which are forgotten. */
  public synchronized List<String> take() {
    List<String> taken = new ArrayList<>(events);
    events.clear();
    return taken;
  }

  public synchronized List<String> events() {
    return new ArrayList<>(events);
  }

  /** The browser of the last event. */
  public Browser lastBrowser() {
    return lastBrowser;
  }

  /** Pumps {@code runtime} until some event so far satisfies {@code expected}; returns it. */
  public String await(CefRuntime runtime, String what, Predicate<String> expected) {
    String[] found = new String[1];
    boolean done = runtime.pumpUntil(() -> {
      for (String event : events()) {
        if (expected.test(event)) {
          found[0] = event;
          return true;
        }
      }
      return false;
    }, Waits.WAIT);
    if (!done) {
      fail("timed out waiting for the event: " + what + "; events so far " + events());
    }
    return found[0];
  }

  /** Pumps until an event equal to {@code event} has come. */
  public void await(CefRuntime runtime, String event) {
    await(runtime, event, event::equals);
  }

  private synchronized void add(Browser browser, String event) {
    lastBrowser = browser;
    events.add(event);
  }

  private static String flag(boolean value) {
    return value ? "t" : "f";
  }
}
