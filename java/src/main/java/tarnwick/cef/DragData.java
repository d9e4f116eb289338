package tarnwick.cef;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * What a drag carries, as CEF's {@code CefDragData}: a link (URL and title), a fragment (plain
 * text, HTML and the HTML's base URL) and files (absolute paths; the page sees their contents
 * through {@code dataTransfer.files}). Immutable; absent texts are empty strings, never null.
 *
 * <p>A drag into a page must carry something: {@link Browser#dragTargetDragEnter} refuses an
 * {@link #isEmpty() empty} one. A page dragging out gives its link and fragment, never files.
 */
public record DragData(
    String linkUrl,
    String linkTitle,
    String fragmentText,
    String fragmentHtml,
    String fragmentBaseUrl,
    List<Path> files) {

  /**
   * Null texts become empty, {@code files} is copied; a file path that is not absolute (or null)
   * is refused with {@link IllegalArgumentException}, since the page would read a file relative to
   * whichever directory the browser process happens to run in.
   */
  public DragData {
    linkUrl = linkUrl == null ? "" : linkUrl;
    linkTitle = linkTitle == null ? "" : linkTitle;
    fragmentText = fragmentText == null ? "" : fragmentText;
    fragmentHtml = fragmentHtml == null ? "" : fragmentHtml;
    fragmentBaseUrl = fragmentBaseUrl == null ? "" : fragmentBaseUrl;
    List<Path> copy = new ArrayList<>();
    if (files != null) {
      for (Path file : files) {
        if (file == null || !file.isAbsolute()) {
          throw new IllegalArgumentException("a dragged file needs an absolute path: " + file);
        }
        copy.add(file);
      }
    }
    files = List.copyOf(copy);
  }

  /** Plain text, as a text selection dragged from another application. */
  public static DragData ofText(String text) {
    return new DragData("", "", Objects.requireNonNull(text, "text"), "", "", List.of());
  }

  /** A link with its title (may be empty). */
  public static DragData ofLink(String url, String title) {
    return new DragData(Objects.requireNonNull(url, "url"), title, "", "", "", List.of());
  }

  /** Files from the desktop (absolute paths). */
  public static DragData ofFiles(List<Path> files) {
    return new DragData("", "", "", "", "", Objects.requireNonNull(files, "files"));
  }

  /** True when it carries a link. */
  public boolean isLink() {
    return !linkUrl.isEmpty();
  }

  /** True when it carries a fragment (text or HTML). */
  public boolean isFragment() {
    return !fragmentText.isEmpty() || !fragmentHtml.isEmpty();
  }

  /** True when it carries files. */
  public boolean isFile() {
    return !files.isEmpty();
  }

  /** True when it carries nothing a page could take. */
  public boolean isEmpty() {
    return !isLink() && !isFragment() && !isFile();
  }

  /** The texts in the order both transports carry them (link URL, title, text, HTML, base URL). */
  String[] texts() {
    return new String[] {linkUrl, linkTitle, fragmentText, fragmentHtml, fragmentBaseUrl};
  }

  /** The files as path strings. */
  String[] filePaths() {
    return files.stream().map(Path::toString).toArray(String[]::new);
  }

  /** Reads {@link #texts()}' order back (missing entries empty); files are not given back. */
  static DragData fromTexts(String[] texts) {
    String[] t = new String[5];
    for (int i = 0; i < t.length; i++) {
      t[i] = texts != null && i < texts.length ? texts[i] : "";
    }
    return new DragData(t[0], t[1], t[2], t[3], t[4], List.of());
  }
}
