package tarnwick.cef.swing;

import javax.swing.JComponent;

/**
 * Page text as Swing shows it: plain. Swing renders a text that starts with "<html>" as HTML (and
 * loads the images it names), so a page's message, tooltip or menu label could draw the
 * application's own dialogs and fetch addresses of its choosing. Every place the component shows
 * page text goes through here. Stateless; event thread for the components.
 */
final class PlainText {
  /** Swing's client property that keeps a component's text from being read as HTML. */
  private static final String HTML_DISABLE = "html.disable";

  private PlainText() {}

  /** {@code component} with HTML rendering off: its text, whatever it is, shows as written. */
  static <T extends JComponent> T of(T component) {
    component.putClientProperty(HTML_DISABLE, Boolean.TRUE);
    return component;
  }

  /**
   * {@code text} for a component this class does not make (a filter's description, a window's
   * title): one that Swing would read as HTML gets a zero-width space in front, which it shows as
   * nothing and which keeps it text. Null stays null.
   */
  static String text(String text) {
    if (text == null || !text.regionMatches(true, 0, "<html>", 0, 6)) {
      return text;
    }
    return "\u200B" + text;
  }
}
