package tarnwick.cef;

/** The kind of a JavaScript dialog a page opens. */
public enum JSDialogType {
  /** {@code alert(message)}: OK only. */
  ALERT,
  /** {@code confirm(message)}: OK or Cancel; the page sees true or false. */
  CONFIRM,
  /** {@code prompt(message, default)}: a text, or null for Cancel. */
  PROMPT;

  /** The type of CEF's value (0 alert, 1 confirm, 2 prompt); ALERT for anything else. */
  public static JSDialogType fromCefValue(int value) {
    switch (value) {
      case 1:
        return CONFIRM;
      case 2:
        return PROMPT;
      default:
        return ALERT;
    }
  }
}
