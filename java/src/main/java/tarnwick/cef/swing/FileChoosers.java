package tarnwick.cef.swing;

import java.awt.Component;
import java.awt.GraphicsEnvironment;
import java.io.File;
import java.net.URLConnection;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.swing.JFileChooser;
import javax.swing.SwingUtilities;
import javax.swing.filechooser.FileFilter;
import tarnwick.cef.BeforeDownloadCallback;
import tarnwick.cef.DownloadItem;
import tarnwick.cef.DownloadNames;
import tarnwick.cef.FileDialogCallback;
import tarnwick.cef.FileDialogMode;

/**
 * The Swing answers {@link BrowserComponent} gives a page's file choosers and downloads when the
 * application's listener does not: a {@link JFileChooser}, shown on Swing's thread over the
 * component's window, answered when the person closes it. Without a display (headless) the
 * question is cancelled. Any thread may call these; the answer goes straight to the callback, which
 * takes it on any thread.
 */
final class FileChoosers {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.swing");
  // Download choosers open or waiting to open, over every component: past the bound a page's
  // download is cancelled, so a page looping on downloads opens no pile of dialogs.
  static final int MAX_DOWNLOAD_CHOOSERS = 4;
  static final java.util.concurrent.atomic.AtomicInteger OPEN_DOWNLOAD_CHOOSERS =
      new java.util.concurrent.atomic.AtomicInteger();

  private FileChoosers() {}

  /** A file chooser for the page's {@code <input type=file>}, with its accept filters. */
  static void chooseFiles(Component owner, FileDialogMode mode, String title, String defaultPath,
      List<String> acceptFilters, FileDialogCallback callback) {
    if (GraphicsEnvironment.isHeadless()) {
      callback.cancel();
      return;
    }
    SwingUtilities.invokeLater(() -> {
      try {
        JFileChooser chooser = new JFileChooser();
        if (title != null && !title.isEmpty()) {
          chooser.setDialogTitle(PlainText.text(title));
        }
        if (defaultPath != null && !defaultPath.isEmpty()) {
          chooser.setSelectedFile(new File(defaultPath));
        }
        chooser.setMultiSelectionEnabled(mode == FileDialogMode.OPEN_MULTIPLE);
        chooser.setFileSelectionMode(mode == FileDialogMode.OPEN_FOLDER
            ? JFileChooser.DIRECTORIES_ONLY : JFileChooser.FILES_ONLY);
        FileFilter filter = acceptFilter(acceptFilters);
        if (filter != null) {
          chooser.addChoosableFileFilter(filter);
          chooser.setFileFilter(filter);
        }
        // The page withdrew the chooser (it navigated, or the browser closed): the chooser goes.
        callback.whenWithdrawn(() -> SwingUtilities.invokeLater(chooser::cancelSelection));
        if (callback.isWithdrawn()) {
          return;
        }
        int result = mode == FileDialogMode.SAVE ? chooser.showSaveDialog(owner)
            : chooser.showOpenDialog(owner);
        if (callback.isWithdrawn()) {
          return;
        }
        if (result != JFileChooser.APPROVE_OPTION) {
          callback.cancel();
          return;
        }
        List<Path> chosen = new ArrayList<>();
        File[] files = chooser.isMultiSelectionEnabled() ? chooser.getSelectedFiles()
            : new File[] {chooser.getSelectedFile()};
        for (File file : files) {
          if (file != null) {
            chosen.add(file.toPath());
          }
        }
        callback.proceed(chosen);
      } catch (RuntimeException e) {
        callback.cancel();
        throw e;
      }
    });
  }

  /**
   * A save dialog for a download, proposing the suggested name made safe (never a directory of
   * the page's choosing: the person picks the directory).
   */
  static void chooseDownloadTarget(Component owner, DownloadItem item, String suggestedName,
      BeforeDownloadCallback callback) {
    if (GraphicsEnvironment.isHeadless()) {
      callback.cancel();
      return;
    }
    if (OPEN_DOWNLOAD_CHOOSERS.incrementAndGet() > MAX_DOWNLOAD_CHOOSERS) {
      OPEN_DOWNLOAD_CHOOSERS.decrementAndGet();
      LOG.log(System.Logger.Level.WARNING, "download " + item.id() + " cancelled: "
          + MAX_DOWNLOAD_CHOOSERS + " download choosers are open");
      callback.cancel();
      return;
    }
    SwingUtilities.invokeLater(() -> {
      try {
        JFileChooser chooser = new JFileChooser();
        chooser.setDialogTitle("Save download");
        chooser.setSelectedFile(new File(chooser.getCurrentDirectory(),
            DownloadNames.safeFileName(suggestedName)));
        callback.whenWithdrawn(() -> SwingUtilities.invokeLater(chooser::cancelSelection));
        if (callback.isWithdrawn()) {
          return;
        }
        int result = chooser.showSaveDialog(owner);
        if (callback.isWithdrawn()) {
          return;
        }
        if (result == JFileChooser.APPROVE_OPTION
            && chooser.getSelectedFile() != null) {
          callback.proceed(chooser.getSelectedFile().toPath());
        } else {
          callback.cancel();
        }
      } catch (RuntimeException e) {
        callback.cancel();
        throw e;
      } finally {
        OPEN_DOWNLOAD_CHOOSERS.decrementAndGet();
      }
    });
  }

  /**
   * One filter accepting what any of {@code acceptFilters} accepts (".ext", "type/subtype",
   * "type/*"), directories always; null when there is none. MIME types are judged by the file
   * name, as the chooser sees no content.
   */
  static FileFilter acceptFilter(List<String> acceptFilters) {
    List<String> accepted = new ArrayList<>();
    for (String filter : acceptFilters) {
      String f = filter.trim().toLowerCase(Locale.ROOT);
      if (!f.isEmpty()) {
        accepted.add(f);
      }
    }
    if (accepted.isEmpty()) {
      return null;
    }
    String description = PlainText.text(String.join(", ", accepted));
    return new FileFilter() {
      @Override
      public boolean accept(File file) {
        return file.isDirectory() || accepts(accepted, file.getName());
      }

      @Override
      public String getDescription() {
        return description;
      }
    };
  }

  static boolean accepts(List<String> accepted, String fileName) {
    String name = fileName.toLowerCase(Locale.ROOT);
    String mime = URLConnection.guessContentTypeFromName(name);
    for (String f : accepted) {
      if (f.startsWith(".") ? name.endsWith(f)
          : mime != null && (f.endsWith("/*") ? mime.startsWith(f.substring(0, f.length() - 1))
              : mime.equals(f))) {
        return true;
      }
    }
    return false;
  }
}
