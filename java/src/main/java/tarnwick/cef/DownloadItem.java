package tarnwick.cef;

import java.nio.file.Path;

/**
 * One download's state when it was reported: an immutable value, safe on any thread. Its
 * suggested name comes from the page or the server; use {@link DownloadNames#safeFileName} before
 * it becomes part of a path.
 */
public final class DownloadItem {
  private final int id;
  private final String url;
  private final String suggestedName;
  private final String mimeType;
  private final Path fullPath;
  private final long receivedBytes;
  private final long totalBytes;
  private final int percentComplete;
  private final boolean inProgress;
  private final boolean complete;
  private final boolean canceled;

  /**
   * For the runtimes. {@code fullPath} empty or null until a target is chosen, {@code totalBytes}
   * and {@code percentComplete} negative when unknown.
   */
  public DownloadItem(int id, String url, String suggestedName, String mimeType, String fullPath,
      long receivedBytes, long totalBytes, int percentComplete, boolean inProgress,
      boolean complete, boolean canceled) {
    this.id = id;
    this.url = url == null ? "" : url;
    this.suggestedName = suggestedName == null ? "" : suggestedName;
    this.mimeType = mimeType == null ? "" : mimeType;
    this.fullPath = fullPath == null || fullPath.isEmpty() ? null : Path.of(fullPath);
    this.receivedBytes = receivedBytes;
    this.totalBytes = totalBytes < 0 ? -1 : totalBytes;
    this.percentComplete = percentComplete < 0 ? -1 : percentComplete;
    this.inProgress = inProgress;
    this.complete = complete;
    this.canceled = canceled;
  }

  /** Unique per runtime. */
  public int id() {
    return id;
  }

  public String url() {
    return url;
  }

  /** The name the page or server suggests: outside input, never a path to trust as it is. */
  public String suggestedName() {
    return suggestedName;
  }

  public String mimeType() {
    return mimeType;
  }

  /** The target the application chose; null until then. */
  public Path fullPath() {
    return fullPath;
  }

  public long receivedBytes() {
    return receivedBytes;
  }

  /** -1 when unknown. */
  public long totalBytes() {
    return totalBytes;
  }

  /** 0-100; -1 when the total is unknown. */
  public int percentComplete() {
    return percentComplete;
  }

  public boolean isInProgress() {
    return inProgress;
  }

  /** The whole file is at {@link #fullPath()}. */
  public boolean isComplete() {
    return complete;
  }

  /** Cancelled or failed: nothing of it was kept. */
  public boolean isCanceled() {
    return canceled;
  }

  @Override
  public String toString() {
    return "DownloadItem[" + id + " " + url + ", " + receivedBytes + "/" + totalBytes
        + (complete ? ", complete" : canceled ? ", canceled" : inProgress ? ", in progress" : "")
        + "]";
  }
}
