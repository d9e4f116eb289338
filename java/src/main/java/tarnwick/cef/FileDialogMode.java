package tarnwick.cef;

/** What a page's file chooser asks for (CEF's file dialog modes, in CEF's order). */
public enum FileDialogMode {
  /** One existing file. */
  OPEN,
  /** One or more existing files ({@code <input type=file multiple>}). */
  OPEN_MULTIPLE,
  /** One existing folder. */
  OPEN_FOLDER,
  /** A file to write; it may exist. */
  SAVE;

  /** The mode of CEF's number; OPEN for a number CEF does not have. */
  public static FileDialogMode fromCefValue(int value) {
    FileDialogMode[] modes = values();
    return value >= 0 && value < modes.length ? modes[value] : OPEN;
  }
}
