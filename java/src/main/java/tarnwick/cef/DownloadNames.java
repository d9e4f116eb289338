package tarnwick.cef;

/**
 * Turns a file name a page or server suggests into one that is safe as the last part of a path
 * the application builds: no directory parts, no "." or "..", no control or reserved characters,
 * no trailing dots or spaces, not a reserved Windows device name, at most 200 characters.
 * Stateless.
 */
public final class DownloadNames {
  private static final int MAX_LENGTH = 200;

  private DownloadNames() {}

  /** The safe form of {@code suggested}; {@code fallback} when nothing usable is left. */
  public static String safeFileName(String suggested, String fallback) {
    String name = suggested == null ? "" : suggested;
    // Only the last part of any path counts, whichever separator it uses.
    int cut = Math.max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    name = name.substring(cut + 1);
    StringBuilder out = new StringBuilder(name.length());
    name.codePoints().forEach(c -> {
      boolean reserved = c < 0x20 || c == 0x7F || "<>:\"|?*".indexOf(c) >= 0
          || (c >= 0x80 && c < 0xA0) || c == 0x202E || c == 0x202D;
      out.appendCodePoint(reserved ? '_' : c);
    });
    String cleaned = out.toString().strip();
    while (cleaned.endsWith(".") || cleaned.endsWith(" ")) {
      cleaned = cleaned.substring(0, cleaned.length() - 1);
    }
    while (cleaned.startsWith(".")) {
      cleaned = cleaned.substring(1);
    }
    if (cleaned.length() > MAX_LENGTH) {
      int dot = cleaned.lastIndexOf('.');
      String extension = dot > 0 && cleaned.length() - dot <= 16 ? cleaned.substring(dot) : "";
      cleaned = cleaned.substring(0, MAX_LENGTH - extension.length()) + extension;
    }
    String stem = cleaned.contains(".") ? cleaned.substring(0, cleaned.indexOf('.')) : cleaned;
    if (stem.matches("(?i)con|prn|aux|nul|com[0-9]|lpt[0-9]")) {
      cleaned = "_" + cleaned;
    }
    return cleaned.isEmpty() ? fallback : cleaned;
  }

  /** {@link #safeFileName(String, String)} with "download" as the fallback. */
  public static String safeFileName(String suggested) {
    return safeFileName(suggested, "download");
  }
}
