package tarnwick.cef.swing;

import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.event.ActionEvent;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.util.function.Consumer;
import javax.swing.AbstractAction;
import javax.swing.BorderFactory;
import javax.swing.JComponent;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JTextField;
import javax.swing.KeyStroke;
import javax.swing.event.DocumentEvent;
import javax.swing.event.DocumentListener;
import tarnwick.cef.Browser;

/**
 * The find bar of {@link BrowserComponent}: Ctrl+F opens it at the component's top right, typing
 * searches as the text changes, Enter goes to the next match and Shift+Enter to the previous one,
 * Escape closes it (the marks go, the page gets the focus back). It shows the active match and
 * the count as "3 of 12".
 *
 * <p>Event thread only; the browser calls go to {@code toBrowser}, which runs them on the
 * runtime's driving thread.
 */
final class FindBar extends JPanel {
  private static final long serialVersionUID = 1L;

  private final JComponent owner;
  private final transient Consumer<Consumer<Browser>> toBrowser;
  private final JTextField field = new JTextField(16);
  private final JLabel matches = new JLabel(" ");

  FindBar(JComponent owner, Consumer<Consumer<Browser>> toBrowser) {
    super(new BorderLayout(6, 0));
    this.owner = owner;
    this.toBrowser = toBrowser;
    setBorder(BorderFactory.createCompoundBorder(BorderFactory.createLineBorder(Color.GRAY),
        BorderFactory.createEmptyBorder(3, 6, 3, 6)));
    setBackground(new Color(0xF2F2F2));
    add(field, BorderLayout.CENTER);
    add(matches, BorderLayout.EAST);
    setVisible(false);
    field.getDocument().addDocumentListener(new DocumentListener() {
      @Override
      public void insertUpdate(DocumentEvent e) {
        search(true, false);
      }

      @Override
      public void removeUpdate(DocumentEvent e) {
        search(true, false);
      }

      @Override
      public void changedUpdate(DocumentEvent e) {}
    });
    bind(KeyStroke.getKeyStroke(KeyEvent.VK_ENTER, 0), "next", () -> search(true, true));
    bind(KeyStroke.getKeyStroke(KeyEvent.VK_ENTER, InputEvent.SHIFT_DOWN_MASK), "previous",
        () -> search(false, true));
    bind(KeyStroke.getKeyStroke(KeyEvent.VK_ESCAPE, 0), "close", this::close);
  }

  private void bind(KeyStroke key, String name, Runnable action) {
    field.getInputMap(JComponent.WHEN_FOCUSED).put(key, name);
    field.getActionMap().put(name, new AbstractAction() {
      private static final long serialVersionUID = 1L;

      @Override
      public void actionPerformed(ActionEvent e) {
        action.run();
      }
    });
  }

  /** Shows the bar (or selects its text when it shows already) and gives it the focus. */
  void open() {
    if (!isVisible()) {
      setVisible(true);
      place();
    }
    field.selectAll();
    field.requestFocusInWindow();
  }

  /** Keeps the bar at the owner's top right, at a fixed size (no font metrics needed). */
  void place() {
    int width = Math.min(WIDTH, Math.max(1, owner.getWidth()));
    setBounds(Math.max(0, owner.getWidth() - width - 8), 8, width, HEIGHT);
    revalidate();
  }

  private static final int WIDTH = 280, HEIGHT = 32;

  /** Closes the bar: the find ends, its marks and selection go, the page has the focus. */
  void close() {
    if (!isVisible()) {
      return;
    }
    setVisible(false);
    matches.setText(" ");
    toBrowser.accept(b -> b.stopFinding(true));
    owner.requestFocusInWindow();
  }

  /** A result of the browser's find: "3 of 12". */
  void showResult(int count, int activeMatchOrdinal) {
    if (isVisible()) {
      matches.setText(text(count, activeMatchOrdinal));
    }
  }

  /** The label of a result. */
  static String text(int count, int activeMatchOrdinal) {
    return activeMatchOrdinal + " of " + count;
  }

  String label() {
    return matches.getText();
  }

  JTextField field() {
    return field;
  }

  private void search(boolean forward, boolean findNext) {
    searchFor(field.getText(), forward, findNext);
  }

  /** What typing, Enter and Shift+Enter do with the field's text. */
  void searchFor(String text, boolean forward, boolean findNext) {
    if (text.isEmpty()) {
      matches.setText(" ");
      toBrowser.accept(b -> b.stopFinding(true));
      return;
    }
    toBrowser.accept(b -> b.find(text, forward, false, findNext));
  }
}
