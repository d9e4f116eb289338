package tarnwick.cef;

import java.util.List;
import java.util.Map;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.function.Consumer;
import java.util.function.Predicate;

/**
 * The listeners of one browser, composed into one: both runtimes' browsers deliver every page event
 * to this object, which hands it to each listener in the order they were added (the listener given
 * at creation first). A question (a dialog, a menu, a chooser, a download, a query, a new window,
 * a permission, a login, a certificate error, a drag the page starts) belongs to the first
 * listener that takes it; the listeners after it are told nothing of it, and
 * when nobody takes it the runtime's default applies. A query's cancellation goes to its owner
 * only. A listener that throws is logged and the others still hear the event.
 *
 * <p>It also keeps what the events say of the page ({@link #url()}, {@link #title()}, the loading
 * and history state), which the browsers' getters answer from any thread.
 *
 * <p>Thread safety: safe. The list is copied on change, so listeners may be added or removed from
 * any thread, also from inside a listener (the change applies from the next event on); events come
 * on the runtime's pumping thread, one at a time. Applications use {@link Browser#addListener}, not
 * this class.
 */
public final class BrowserListeners implements BrowserListener {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef");

  private final List<BrowserListener> listeners = new CopyOnWriteArrayList<>();
  // The listener that took each open query, so that only it hears the query's cancellation.
  private final Map<Long, BrowserListener> queryOwners = new ConcurrentHashMap<>();
  private final AtomicBoolean afterCreatedTold = new AtomicBoolean();

  // The page's state as the events told it; written on the pumping thread, read anywhere.
  private volatile String url = "";
  private volatile String title = "";
  private volatile boolean loading;
  private volatile boolean canGoBack;
  private volatile boolean canGoForward;

  /** {@code first} (may be null) is the listener given at creation. */
  public BrowserListeners(BrowserListener first) {
    if (first != null) {
      listeners.add(first);
    }
  }

  /** Adds {@code listener} after the others; adding one that is there already does nothing. */
  public void add(BrowserListener listener) {
    Objects.requireNonNull(listener, "listener");
    ((CopyOnWriteArrayList<BrowserListener>) listeners).addIfAbsent(listener);
  }

  public void remove(BrowserListener listener) {
    listeners.remove(listener);
  }

  /** Replaces every listener by {@code listener}; null leaves none. */
  public synchronized void set(BrowserListener listener) {
    listeners.clear();
    if (listener != null) {
      listeners.add(listener);
    }
  }

  public boolean isEmpty() {
    return listeners.isEmpty();
  }

  public String url() {
    return url;
  }

  public String title() {
    return title;
  }

  public boolean loading() {
    return loading;
  }

  public boolean canGoBack() {
    return canGoBack;
  }

  public boolean canGoForward() {
    return canGoForward;
  }

  /** The address the browser was created with, until the page reports its own. */
  public void initialUrl(String initial) {
    if (url.isEmpty() && initial != null) {
      url = initial;
    }
  }

  /** The open query {@code queryId} ended (answered for the last time): forget its owner. */
  public void queryEnded(long queryId) {
    queryOwners.remove(queryId);
  }

  /** Whether onAfterCreated has been delivered (it comes once, before any other event). */
  public boolean afterCreatedTold() {
    return afterCreatedTold.get();
  }

  // ---- Delivery ----

  private void each(String event, Consumer<BrowserListener> call) {
    for (BrowserListener listener : listeners) {
      try {
        call.accept(listener);
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in " + event, e);
      }
    }
  }

  // The first listener that answers true owns the question; a throw counts as false.
  private boolean first(String event, Predicate<BrowserListener> call) {
    return firstTaker(event, call) != null;
  }

  private BrowserListener firstTaker(String event, Predicate<BrowserListener> call) {
    for (BrowserListener listener : listeners) {
      try {
        if (call.test(listener)) {
          return listener;
        }
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in " + event, e);
      }
    }
    return null;
  }

  @Override
  public void onLoadStart(Browser browser) {
    each("onLoadStart", l -> l.onLoadStart(browser));
  }

  @Override
  public void onLoadEnd(Browser browser, int httpStatusCode) {
    each("onLoadEnd", l -> l.onLoadEnd(browser, httpStatusCode));
  }

  @Override
  public void onLoadError(Browser browser, int errorCode, String errorText, String failedUrl) {
    each("onLoadError", l -> l.onLoadError(browser, errorCode, errorText, failedUrl));
  }

  @Override
  public void onLoadingStateChange(
      Browser browser, boolean isLoading, boolean back, boolean forward) {
    loading = isLoading;
    canGoBack = back;
    canGoForward = forward;
    each("onLoadingStateChange", l -> l.onLoadingStateChange(browser, isLoading, back, forward));
  }

  @Override
  public void onTitleChange(Browser browser, String newTitle) {
    title = newTitle == null ? "" : newTitle;
    each("onTitleChange", l -> l.onTitleChange(browser, newTitle));
  }

  @Override
  public void onAddressChange(Browser browser, String newUrl) {
    url = newUrl == null ? "" : newUrl;
    each("onAddressChange", l -> l.onAddressChange(browser, newUrl));
  }

  @Override
  public void onCursorChange(Browser browser, CursorType cursor) {
    each("onCursorChange", l -> l.onCursorChange(browser, cursor));
  }

  @Override
  public boolean onJSDialog(Browser browser, JSDialogType type, String originUrl, String message,
      String defaultPrompt, JSDialogCallback callback) {
    return first("onJSDialog",
        l -> l.onJSDialog(browser, type, originUrl, message, defaultPrompt, callback));
  }

  @Override
  public boolean onBeforeUnloadDialog(Browser browser, String message, boolean isReload,
      JSDialogCallback callback) {
    return first("onBeforeUnloadDialog",
        l -> l.onBeforeUnloadDialog(browser, message, isReload, callback));
  }

  @Override
  public PopupAction onBeforePopup(Browser browser, String targetUrl, String targetFrameName,
      boolean userGesture, PopupFeatures features) {
    for (BrowserListener listener : listeners) {
      try {
        PopupAction action =
            listener.onBeforePopup(browser, targetUrl, targetFrameName, userGesture, features);
        if (action != null) {
          return action;
        }
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in onBeforePopup", e);
      }
    }
    return null;
  }

  @Override
  public PopupAction onBeforePopup(
      Browser browser, String targetUrl, String targetFrameName, boolean userGesture) {
    return onBeforePopup(browser, targetUrl, targetFrameName, userGesture,
        new PopupFeatures(null, null, null, null));
  }

  /** Once per browser: later calls (the program's own report after the host's) do nothing. */
  @Override
  public void onAfterCreated(Browser browser) {
    if (afterCreatedTold.compareAndSet(false, true)) {
      each("onAfterCreated", l -> l.onAfterCreated(browser));
    }
  }

  @Override
  public void onBeforeClose(Browser browser) {
    each("onBeforeClose", l -> l.onBeforeClose(browser));
  }

  @Override
  public boolean onFileDialog(Browser browser, FileDialogMode mode, String dialogTitle,
      String defaultFilePath, List<String> acceptFilters, FileDialogCallback callback) {
    return first("onFileDialog", l -> l.onFileDialog(
        browser, mode, dialogTitle, defaultFilePath, acceptFilters, callback));
  }

  @Override
  public boolean onBeforeDownload(Browser browser, DownloadItem item, String suggestedName,
      BeforeDownloadCallback callback) {
    return first("onBeforeDownload",
        l -> l.onBeforeDownload(browser, item, suggestedName, callback));
  }

  @Override
  public void onDownloadUpdated(Browser browser, DownloadItem item, DownloadItemCallback callback) {
    each("onDownloadUpdated", l -> l.onDownloadUpdated(browser, item, callback));
  }

  @Override
  public void onTooltip(Browser browser, String text) {
    each("onTooltip", l -> l.onTooltip(browser, text));
  }

  @Override
  public void onStatusMessage(Browser browser, String text) {
    each("onStatusMessage", l -> l.onStatusMessage(browser, text));
  }

  @Override
  public boolean onContextMenu(Browser browser, ContextMenuParams params, List<MenuItem> items,
      ContextMenuCallback callback) {
    return first("onContextMenu", l -> l.onContextMenu(browser, params, items, callback));
  }

  @Override
  public boolean onQuery(Browser browser, long queryId, String request, boolean persistent,
      QueryCallback callback) {
    BrowserListener owner = firstTaker("onQuery",
        l -> l.onQuery(browser, queryId, request, persistent, callback));
    if (owner == null) {
      return false;
    }
    queryOwners.put(queryId, owner);
    return true;
  }

  @Override
  public void onQueryCanceled(Browser browser, long queryId) {
    BrowserListener owner = queryOwners.remove(queryId);
    if (owner != null) {
      try {
        owner.onQueryCanceled(browser, queryId);
      } catch (RuntimeException e) {
        LOG.log(System.Logger.Level.WARNING, "browser listener failed in onQueryCanceled", e);
      }
    }
  }

  @Override
  public void onImeCompositionRangeChanged(
      Browser browser, Range selectedRange, List<Rectangle> characterBounds) {
    each("onImeCompositionRangeChanged",
        l -> l.onImeCompositionRangeChanged(browser, selectedRange, characterBounds));
  }

  @Override
  public boolean onPermissionRequest(Browser browser, String origin, Set<Permission> permissions,
      PermissionCallback callback) {
    return first("onPermissionRequest",
        l -> l.onPermissionRequest(browser, origin, permissions, callback));
  }

  @Override
  public boolean onAuthRequest(Browser browser, String originUrl, boolean isProxy, String host,
      int port, String realm, String scheme, AuthCallback callback) {
    return first("onAuthRequest",
        l -> l.onAuthRequest(browser, originUrl, isProxy, host, port, realm, scheme, callback));
  }

  @Override
  public boolean onCertificateError(Browser browser, int errorCode, String requestUrl,
      CertificateInfo certificate, CertificateCallback callback) {
    return first("onCertificateError",
        l -> l.onCertificateError(browser, errorCode, requestUrl, certificate, callback));
  }

  @Override
  public boolean onStartDragging(Browser browser, DragData data, int allowedOps, int x, int y) {
    return first("onStartDragging", l -> l.onStartDragging(browser, data, allowedOps, x, y));
  }

  @Override
  public void onUpdateDragCursor(Browser browser, int operation) {
    each("onUpdateDragCursor", l -> l.onUpdateDragCursor(browser, operation));
  }

  @Override
  public void onFindResult(Browser browser, int identifier, int count, Rectangle selectionRect,
      int activeMatchOrdinal, boolean finalUpdate) {
    each("onFindResult", l -> l.onFindResult(browser, identifier, count, selectionRect,
        activeMatchOrdinal, finalUpdate));
  }
}
