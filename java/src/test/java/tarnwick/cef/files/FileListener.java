package tarnwick.cef.files;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Function;
import tarnwick.cef.BeforeDownloadCallback;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.DownloadItem;
import tarnwick.cef.DownloadItemCallback;
import tarnwick.cef.DownloadNames;
import tarnwick.cef.FileDialogCallback;
import tarnwick.cef.FileDialogMode;

/**
 * Answers file choosers with the files {@code choose} gives for a mode, downloads with a target in
 * {@code targetDir} named from the suggested name made safe (or cancels them when {@code
 * targetDir} is null), and records titles, questions and download updates. Any thread.
 */
final class FileListener implements BrowserListener {
  volatile Function<FileDialogMode, List<Path>> choose = mode -> List.of();
  volatile Path targetDir;
  volatile boolean cancelWhenRunning;
  private final List<String> titles = new ArrayList<>();
  private final List<String> dialogs = new ArrayList<>();
  private final List<String> suggestedNames = new ArrayList<>();
  private final List<DownloadItem> updates = new ArrayList<>();

  @Override
  public synchronized void onTitleChange(Browser browser, String title) {
    titles.add(title);
  }

  @Override
  public boolean onFileDialog(Browser browser, FileDialogMode mode, String title,
      String defaultFilePath, List<String> acceptFilters, FileDialogCallback callback) {
    synchronized (this) {
      dialogs.add(mode + " " + acceptFilters);
    }
    List<Path> chosen = choose.apply(mode);
    // Answered from another thread, as a dialog would.
    new Thread(() -> {
      if (chosen.isEmpty()) {
        callback.cancel();
      } else {
        callback.proceed(chosen);
      }
    }).start();
    return true;
  }

  @Override
  public boolean onBeforeDownload(Browser browser, DownloadItem item, String suggestedName,
      BeforeDownloadCallback callback) {
    synchronized (this) {
      suggestedNames.add(suggestedName);
    }
    Path dir = targetDir;
    if (dir == null) {
      callback.cancel();
    } else {
      callback.proceed(dir.resolve(DownloadNames.safeFileName(suggestedName)));
    }
    return true;
  }

  @Override
  public void onDownloadUpdated(Browser browser, DownloadItem item, DownloadItemCallback callback) {
    synchronized (this) {
      updates.add(item);
    }
    if (cancelWhenRunning && item.isInProgress() && item.receivedBytes() > 0) {
      callback.cancel();
    }
  }

  synchronized List<String> titles() {
    return new ArrayList<>(titles);
  }

  synchronized List<String> dialogs() {
    return new ArrayList<>(dialogs);
  }

  synchronized List<String> suggestedNames() {
    return new ArrayList<>(suggestedNames);
  }

  synchronized List<DownloadItem> updates() {
    return new ArrayList<>(updates);
  }

  synchronized DownloadItem lastUpdate() {
    return updates.isEmpty() ? null : updates.get(updates.size() - 1);
  }

  synchronized void clearUpdates() {
    updates.clear();
  }
}
