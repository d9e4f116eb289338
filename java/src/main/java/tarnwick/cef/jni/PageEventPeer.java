package tarnwick.cef.jni;

/**
 * Page events for a render-handler peer given to {@link JNIBrowser}. A peer that implements this
 * interface gets them; the native side looks the methods up on the peer's class when the browser is
 * created and calls none that are missing. Calls come on the thread that pumps the message loop,
 * like the peer's other calls, and only for the main frame.
 */
public interface PageEventPeer {
  /** The main frame started loading a page. */
  default void onLoadStart() {}

  /** The main frame finished loading; {@code httpStatusCode} as the server answered (0 unknown). */
  default void onLoadEnd(int httpStatusCode) {}

  /** The main frame's load failed with a (negative) network error code and its name. */
  default void onLoadError(int errorCode, String errorText, String failedUrl) {}

  /** Loading started or stopped, with what the history allows now. */
  default void onLoadingStateChange(boolean isLoading, boolean canGoBack, boolean canGoForward) {}

  /** The page's title changed. */
  default void onTitleChange(String title) {}

  /** The main frame's address changed. */
  default void onAddressChange(String url) {}

  /** The cursor the page wants changed; CEF's cursor type number (see tarnwick.cef.CursorType). */
  default void onCursorChange(int cefCursorType) {}

  /** Question {@code questionId} was withdrawn unanswered: a later answer is ignored. */
  default void onQuestionWithdrawn(long questionId) {}

  /**
   * A JavaScript dialog, filed as question {@code questionId} (answer with {@link
   * JNIBrowser#answerQuestion}); {@code type} 0 alert, 1 confirm, 2 prompt. True: the application
   * answers it; false: it is dismissed as before.
   */
  default boolean onJSDialog(long questionId, int type, String originUrl, String message,
      String defaultPrompt) {
    return false;
  }

  /** A leave-page question, filed as question {@code questionId}; as {@link #onJSDialog}. */
  default boolean onBeforeUnloadDialog(long questionId, String message, boolean isReload) {
    return false;
  }

  /** {@link #onBeforePopup}: nobody decided (the popup is cancelled). */
  long POPUP_NOT_ANSWERED = -2;
  /** {@link #onBeforePopup}: the opener loads the URL. */
  long POPUP_LOAD_HERE = -1;
  /** {@link #onBeforePopup}: cancelled by the application. */
  long POPUP_CANCEL = 0;

  /**
   * A new window: answer at once with one of the POPUP_ constants or the {@link
   * JNIBrowser#popupHandle()} of a browser made by {@link JNIBrowser#createPopup}. Features the
   * page did not give are {@link Integer#MIN_VALUE}; {@code disposition} is CEF's.
   */
  default long onBeforePopup(String targetUrl, String targetFrameName, boolean userGesture,
      int disposition, int x, int y, int width, int height) {
    return POPUP_NOT_ANSWERED;
  }

  /** The browser exists. */
  default void onAfterCreated() {}

  /** The browser closes (its page closed it, or it was closed). */
  default void onBeforeClose() {}

  // File choosers and downloads: questions answered with JNIBrowser.answerQuestion(questionId, ...),
  // now or later from any thread. False (or a throw) leaves the question, which is then cancelled.

  /** A file chooser; {@code mode} is CEF's file dialog mode (see tarnwick.cef.FileDialogMode). */
  default boolean onFileDialog(long questionId, int mode, String title, String defaultPath,
      String[] acceptFilters) {
    return false;
  }

  /** A download wants a target; answered with accept and one absolute path, or a cancel. */
  default boolean onBeforeDownload(long questionId, int downloadId, String url,
      String suggestedName, String mimeType, String fullPath, long receivedBytes, long totalBytes,
      int percentComplete, boolean inProgress, boolean complete, boolean canceled) {
    return false;
  }

  /** A download's progress or end; {@code questionId} (0 once ended) takes a cancel. */
  default void onDownloadUpdated(long questionId, int downloadId, String url,
      String suggestedName, String mimeType, String fullPath, long receivedBytes, long totalBytes,
      int percentComplete, boolean inProgress, boolean complete, boolean canceled) {}
  /** The tooltip of the element under the mouse changed; empty hides it. */
  default void onTooltip(String text) {}

  /** The status text (the URL of the link under the mouse) changed; empty for none. */
  default void onStatusMessage(String text) {}

  /**
   * The page asks for a context menu: question {@code questionId}, to be answered with {@link
   * JNIBrowser#answerQuestion} (accept with a command id of an enabled item, or cancel). The spot
   * (view coordinates, CEF's type, media type and edit state flags, texts) and the items
   * (parallel arrays; a separator has id -1). Return true when the question will be answered;
   * false (the default) cancels the menu.
   */
  default boolean onContextMenu(long questionId, int x, int y, int typeFlags, int mediaType,
      int editFlags, boolean editable, String linkUrl, String sourceUrl, String pageUrl,
      String frameUrl, String titleText, String selectionText, int[] commandIds, String[] labels,
      boolean[] enabled) {
    return false;
  }
  /**
   * The page's JavaScript asked query {@code questionId} (window.cefQuery). True: the peer answers
   * it through {@link JNIBrowser#answerQuestion} (success: accept with the response as text;
   * failure: the error code as number and the message as text; keepOpen for further answers to a
   * persistent query). False (the default): the page gets CEF's failure for an unhandled query.
   */
  default boolean onQuery(long questionId, String request, boolean persistent) {
    return false;
  }
  /**
   * The input-method composition's range changed: {@code from}, {@code to}, and x, y, width, height
   * of each of its characters in {@code characterBounds} (view coordinates).
   */
  default void onImeCompositionRangeChanged(int from, int to, int[] characterBounds) {}

  // Questions of trust: answered with JNIBrowser.answerQuestion(questionId, ...), now or later from
  // any thread (a permission: accept grants, number 1 denies, 2 dismisses; a login: accept with
  // the user as text and the password as the one path; a certificate: accept allows). False (or
  // a throw) gives CEF's default: denied, cancelled, refused.

  /** A permission request: CEF's prompt bits or media capture bits (the other is 0). */
  default boolean onPermissionRequest(long questionId, String origin, int permissionTypes,
      int mediaTypes) {
    return false;
  }

  /** A login request of a server or proxy. */
  default boolean onAuthRequest(long questionId, String originUrl, boolean isProxy, String host,
      int port, String realm, String scheme) {
    return false;
  }

  /** A certificate that does not verify; times in Unix milliseconds (0 unknown). */
  default boolean onCertificateError(long questionId, int errorCode, String requestUrl,
      String subject, String issuer, long validFromMillis, long validUntilMillis, String sha256) {
    return false;
  }

  /**
   * The page started a drag: {@code texts} are its link URL, link title, fragment text, fragment
   * HTML and base URL; {@code allowedOps} CEF's operations mask; x, y in screen coordinates. True:
   * the peer runs it and ends it with {@link JNIBrowser#dragSourceEnded} and {@link
   * JNIBrowser#dragSourceSystemEnded}; false (the default) cancels it.
   */
  default boolean onStartDragging(String[] texts, int allowedOps, int x, int y) {
    return false;
  }

  /** The operation the page accepts for the drag over it changed. */
  default void onUpdateDragCursor(int operation) {}

  /** A find result: the request, the matches, the active one's rectangle and ordinal. */
  default void onFindResult(int identifier, int count, int x, int y, int width, int height,
      int activeMatchOrdinal, boolean finalUpdate) {}
}
