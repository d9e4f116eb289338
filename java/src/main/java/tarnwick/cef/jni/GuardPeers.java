package tarnwick.cef.jni;

import java.nio.ByteBuffer;
import tarnwick.cef.DirtyRectanglesPeer;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/**
 * The peers CEF calls for a {@link JNIBrowser} instead of the application's: each forwards to the
 * application's peer while the browser is open and answers for itself once it is closed. One class
 * per combination of what the application's peer takes (page events, reused buffers, changed
 * rectangles), since the native side looks the optional methods up on the guard's class. UI
 * thread only.
 */
final class GuardPeers {
  private GuardPeers() {}

  static GuardPeer guardFor(JNIBrowser browser, RenderHandlerPeer peer) {
    if (peer instanceof DirtyRectangleFrames || peer instanceof DirtyRectanglesPeer) {
      return peer instanceof PageEventPeer
          ? new DirtyEventGuardPeer(browser, peer, (PageEventPeer) peer)
          : new DirtyGuardPeer(browser, peer);
    }
    if (peer instanceof PageEventPeer) {
      return peer instanceof ReusedFrameBuffers
          ? new ReusingEventGuardPeer(browser, peer, (PageEventPeer) peer)
          : new EventGuardPeer(browser, peer, (PageEventPeer) peer);
    }
    return peer instanceof ReusedFrameBuffers
        ? new ReusingGuardPeer(browser, peer)
        : new GuardPeer(browser, peer);
  }

  /**
   * The peer CEF calls: forwards to the application's peer while the browser is open; once it is
   * closed, answers for itself (a 1 x 1 view, no optional answers, frames dropped) and finishes a
   * pending close. UI thread only.
   */
  static class GuardPeer implements RenderHandlerPeer {
    private static final Rectangle CLOSED_VIEW = new Rectangle(0, 0, 1, 1);

    private final JNIBrowser browser;
    private final RenderHandlerPeer peer;

    GuardPeer(JNIBrowser browser, RenderHandlerPeer peer) {
      this.browser = browser;
      this.peer = peer;
    }

    final RenderHandlerPeer peer() {
      return peer;
    }

    // True when the application's peer is no longer to be called.
    final boolean detached() {
      if (!browser.peerDetached) {
        return false;
      }
      // The browser exists once CEF asks about it: a native close now closes it. The native close
      // only posts the work to this thread, so it is safe inside a callback.
      browser.closeIfCreated();
      return true;
    }

    @Override
    public Rectangle getRootScreenRect() {
      return detached() ? null : peer.getRootScreenRect();
    }

    @Override
    public Rectangle getViewRect() {
      return detached() ? CLOSED_VIEW : peer.getViewRect();
    }

    @Override
    public ScreenInfo getScreenInfo() {
      return detached() ? null : peer.getScreenInfo();
    }

    @Override
    public Point getScreenPoint(int viewX, int viewY) {
      return detached() ? null : peer.getScreenPoint(viewX, viewY);
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height) {
      if (!detached()) {
        peer.onPaint(buffer, width, height);
      }
    }

    @Override
    public void onPopupShow(boolean show) {
      if (!detached()) {
        peer.onPopupShow(show);
      }
    }

    @Override
    public void onPopupSize(Rectangle rect) {
      if (!detached()) {
        peer.onPopupSize(rect);
      }
    }
  }

  /**
   * The guard of a peer that takes page events: forwards them too while the browser is open. Its
   * event methods are what the native side finds; a plain peer's guard has none, so a browser
   * whose peer takes no events gets no events sink.
   */
  private static class EventGuardPeer extends GuardPeer implements PageEventPeer {
    private final PageEventPeer events;

    EventGuardPeer(JNIBrowser browser, RenderHandlerPeer peer, PageEventPeer events) {
      super(browser, peer);
      this.events = events;
    }

    @Override
    public void onLoadStart() {
      if (!detached()) {
        events.onLoadStart();
      }
    }

    @Override
    public void onLoadEnd(int httpStatusCode) {
      if (!detached()) {
        events.onLoadEnd(httpStatusCode);
      }
    }

    @Override
    public void onLoadError(int errorCode, String errorText, String failedUrl) {
      if (!detached()) {
        events.onLoadError(errorCode, errorText, failedUrl);
      }
    }

    @Override
    public void onLoadingStateChange(boolean isLoading, boolean canGoBack, boolean canGoForward) {
      if (!detached()) {
        events.onLoadingStateChange(isLoading, canGoBack, canGoForward);
      }
    }

    @Override
    public void onTitleChange(String title) {
      if (!detached()) {
        events.onTitleChange(title);
      }
    }

    @Override
    public void onAddressChange(String url) {
      if (!detached()) {
        events.onAddressChange(url);
      }
    }

    @Override
    public void onCursorChange(int cefCursorType) {
      if (!detached()) {
        events.onCursorChange(cefCursorType);
      }
    }

    // A closed browser takes no query: false fails it in the page as unhandled.
    @Override
    public boolean onQuery(long questionId, String request, boolean persistent) {
      return !detached() && events.onQuery(questionId, request, persistent);
    }

    @Override
    public void onQuestionWithdrawn(long questionId) {
      if (!detached()) {
        events.onQuestionWithdrawn(questionId);
      }
    }

    @Override
    public boolean onJSDialog(long questionId, int type, String originUrl, String message,
        String defaultPrompt) {
      return !detached() && events.onJSDialog(questionId, type, originUrl, message, defaultPrompt);
    }

    @Override
    public boolean onBeforeUnloadDialog(long questionId, String message, boolean isReload) {
      return !detached() && events.onBeforeUnloadDialog(questionId, message, isReload);
    }

    @Override
    public long onBeforePopup(String targetUrl, String targetFrameName, boolean userGesture,
        int disposition, int x, int y, int width, int height) {
      return detached() ? POPUP_NOT_ANSWERED
          : events.onBeforePopup(targetUrl, targetFrameName, userGesture, disposition, x, y,
              width, height);
    }

    @Override
    public void onAfterCreated() {
      if (!detached()) {
        events.onAfterCreated();
      }
    }

    @Override
    public void onBeforeClose() {
      if (!detached()) {
        events.onBeforeClose();
      }
    }

    @Override
    public void onTooltip(String text) {
      if (!detached()) {
        events.onTooltip(text);
      }
    }

    @Override
    public void onStatusMessage(String text) {
      if (!detached()) {
        events.onStatusMessage(text);
      }
    }

    @Override
    public boolean onContextMenu(long questionId, int x, int y, int typeFlags, int mediaType,
        int editFlags, boolean editable, String linkUrl, String sourceUrl, String pageUrl,
        String frameUrl, String titleText, String selectionText, int[] commandIds,
        String[] labels, boolean[] enabled) {
      return !detached() && events.onContextMenu(questionId, x, y, typeFlags, mediaType,
          editFlags, editable, linkUrl, sourceUrl, pageUrl, frameUrl, titleText, selectionText,
          commandIds, labels, enabled);
    }

    @Override
    public boolean onFileDialog(long questionId, int mode, String title, String defaultPath,
        String[] acceptFilters) {
      return !detached() && events.onFileDialog(questionId, mode, title, defaultPath,
          acceptFilters);
    }

    @Override
    public boolean onBeforeDownload(long questionId, int downloadId, String url,
        String suggestedName, String mimeType, String fullPath, long receivedBytes,
        long totalBytes, int percentComplete, boolean inProgress, boolean complete,
        boolean canceled) {
      return !detached() && events.onBeforeDownload(questionId, downloadId, url, suggestedName,
          mimeType, fullPath, receivedBytes, totalBytes, percentComplete, inProgress, complete,
          canceled);
    }

    @Override
    public void onDownloadUpdated(long questionId, int downloadId, String url,
        String suggestedName, String mimeType, String fullPath, long receivedBytes,
        long totalBytes, int percentComplete, boolean inProgress, boolean complete,
        boolean canceled) {
      if (!detached()) {
        events.onDownloadUpdated(questionId, downloadId, url, suggestedName, mimeType, fullPath,
            receivedBytes, totalBytes, percentComplete, inProgress, complete, canceled);
      }
    }

    @Override
    public void onImeCompositionRangeChanged(int from, int to, int[] characterBounds) {
      if (!detached()) {
        events.onImeCompositionRangeChanged(from, to, characterBounds);
      }
    }

    @Override
    public boolean onPermissionRequest(long questionId, String origin, int permissionTypes,
        int mediaTypes) {
      return !detached()
          && events.onPermissionRequest(questionId, origin, permissionTypes, mediaTypes);
    }

    @Override
    public boolean onAuthRequest(long questionId, String originUrl, boolean isProxy, String host,
        int port, String realm, String scheme) {
      return !detached()
          && events.onAuthRequest(questionId, originUrl, isProxy, host, port, realm, scheme);
    }

    @Override
    public boolean onCertificateError(long questionId, int errorCode, String requestUrl,
        String subject, String issuer, long validFromMillis, long validUntilMillis,
        String sha256) {
      return !detached() && events.onCertificateError(questionId, errorCode, requestUrl, subject,
          issuer, validFromMillis, validUntilMillis, sha256);
    }

    @Override
    public boolean onStartDragging(String[] texts, int allowedOps, int x, int y) {
      return !detached() && events.onStartDragging(texts, allowedOps, x, y);
    }

    @Override
    public void onUpdateDragCursor(int operation) {
      if (!detached()) {
        events.onUpdateDragCursor(operation);
      }
    }

    @Override
    public void onFindResult(int identifier, int count, int x, int y, int width, int height,
        int activeMatchOrdinal, boolean finalUpdate) {
      if (!detached()) {
        events.onFindResult(identifier, count, x, y, width, height, activeMatchOrdinal,
            finalUpdate);
      }
    }
  }

  /** An event guard that carries the reused-buffers marker on as well. */
  private static final class ReusingEventGuardPeer extends EventGuardPeer
      implements ReusedFrameBuffers {
    ReusingEventGuardPeer(JNIBrowser browser, RenderHandlerPeer peer, PageEventPeer events) {
      super(browser, peer, events);
    }
  }

  /** The guard of a peer that takes reused buffers: carries the marker on to the native side. */
  private static final class ReusingGuardPeer extends GuardPeer implements ReusedFrameBuffers {
    ReusingGuardPeer(JNIBrowser browser, RenderHandlerPeer peer) {
      super(browser, peer);
    }
  }

  // ---- Frames as their changed rectangles ----

  // Forwards a frame with its changed rectangles to `peer`, whichever of the two interfaces it has.
  private static void paintChanged(RenderHandlerPeer peer, ByteBuffer buffer, int width, int height,
      int[] dirtyRects) {
    if (peer instanceof DirtyRectangleFrames) {
      ((DirtyRectangleFrames) peer).onPaint(buffer, width, height, dirtyRects);
    } else {
      ((DirtyRectanglesPeer) peer)
          .onPaint(buffer, width, height, DirtyRectangleFrames.rectangles(dirtyRects));
    }
  }

  /** The guard of a peer that takes changed rectangles (the native side finds the interface). */
  private static final class DirtyGuardPeer extends GuardPeer implements DirtyRectangleFrames {
    DirtyGuardPeer(JNIBrowser browser, RenderHandlerPeer peer) {
      super(browser, peer);
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height, int[] dirtyRects) {
      if (!detached()) {
        paintChanged(peer(), buffer, width, height, dirtyRects);
      }
    }
  }

  /** An event guard of a peer that takes changed rectangles. */
  private static final class DirtyEventGuardPeer extends EventGuardPeer
      implements DirtyRectangleFrames {
    DirtyEventGuardPeer(JNIBrowser browser, RenderHandlerPeer peer, PageEventPeer events) {
      super(browser, peer, events);
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height, int[] dirtyRects) {
      if (!detached()) {
        paintChanged(peer(), buffer, width, height, dirtyRects);
      }
    }
  }
}
