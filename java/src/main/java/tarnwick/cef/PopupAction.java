package tarnwick.cef;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * What becomes of a new window a page asks for ({@link BrowserListener#onBeforePopup}): nothing
 * ({@link #cancel()}), the opener loads the URL itself ({@link #loadHere()}), or the window becomes
 * a browser of the same runtime ({@link #newBrowser}), which the application then receives through
 * its listener's {@link BrowserListener#onAfterCreated}.
 */
public final class PopupAction {
  /** The kinds of answer. */
  public enum Kind {
    CANCEL,
    LOAD_HERE,
    NEW_BROWSER
  }

  private static final PopupAction CANCEL = new PopupAction(Kind.CANCEL, null, List.of());
  private static final PopupAction LOAD_HERE = new PopupAction(Kind.LOAD_HERE, null, List.of());

  private final Kind kind;
  private final RenderHandlerPeer peer;
  private final List<BrowserListener> listeners;

  private PopupAction(Kind kind, RenderHandlerPeer peer, List<BrowserListener> listeners) {
    this.kind = kind;
    this.peer = peer;
    this.listeners = listeners;
  }

  /** No new window; the page's {@code window.open} gets a window that is closed at once. */
  public static PopupAction cancel() {
    return CANCEL;
  }

  /** No new window: the opener navigates to the URL instead. */
  public static PopupAction loadHere() {
    return LOAD_HERE;
  }

  /**
   * The window becomes a windowless browser of the same runtime that renders through {@code peer}
   * and reports to {@code listener} (may be null). Where the engine allows, the page keeps its
   * {@code window.opener}. The listener's {@link BrowserListener#onAfterCreated} receives the
   * browser once it exists; {@code window.close()} in it ends in {@link
   * BrowserListener#onBeforeClose}.
   */
  public static PopupAction newBrowser(RenderHandlerPeer peer, BrowserListener listener) {
    return newBrowser(peer, listener == null ? List.of() : List.of(listener));
  }

  /**
   * As {@link #newBrowser(RenderHandlerPeer, BrowserListener)}, with several listeners, which the
   * new browser has in this order (as if added with {@link Browser#addListener}).
   */
  public static PopupAction newBrowser(RenderHandlerPeer peer, List<BrowserListener> listeners) {
    List<BrowserListener> copy = new ArrayList<>();
    for (BrowserListener listener : listeners) {
      if (listener != null && !copy.contains(listener)) {
        copy.add(listener);
      }
    }
    return new PopupAction(
        Kind.NEW_BROWSER, Objects.requireNonNull(peer, "peer"), List.copyOf(copy));
  }

  public Kind kind() {
    return kind;
  }

  /** The new browser's peer; null unless {@link Kind#NEW_BROWSER}. */
  public RenderHandlerPeer peer() {
    return peer;
  }

  /** The new browser's first listener; null unless given with {@link Kind#NEW_BROWSER}. */
  public BrowserListener listener() {
    return listeners.isEmpty() ? null : listeners.get(0);
  }

  /** The new browser's listeners in order (empty unless given). */
  public List<BrowserListener> listeners() {
    return listeners;
  }
}
