package tarnwick.cef.swing;

import java.awt.BorderLayout;
import java.awt.Component;
import java.awt.Dialog;
import java.awt.FlowLayout;
import java.awt.Window;
import java.awt.event.KeyEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.util.concurrent.atomic.AtomicBoolean;
import javax.swing.BorderFactory;
import javax.swing.JButton;
import javax.swing.JComponent;
import javax.swing.JDialog;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JTextField;
import javax.swing.KeyStroke;
import javax.swing.SwingUtilities;
import tarnwick.cef.JSDialogCallback;
import tarnwick.cef.JSDialogType;

/**
 * The Swing dialogs {@link BrowserComponent} shows for a page's JavaScript dialogs and leave-page
 * questions: modal to the component's window only (other windows, and every browser, go on), on
 * Swing's event thread, answered when the person answers; taken down when the page withdraws the
 * question. Stateless.
 */
final class SwingDialogs {
  private SwingDialogs() {}

  /**
   * The title of a page's dialog: the host of the page's origin ("example.org"), never its whole
   * address; "This page" for an origin without a host (a file, data or blank page).
   */
  static String originTitle(String originUrl) {
    if (originUrl != null) {
      try {
        String host = new java.net.URI(originUrl.trim()).getHost();
        if (host != null && !host.isEmpty()) {
          return host;
        }
      } catch (java.net.URISyntaxException e) {
        // not an address: no host to name
      }
    }
    return "This page";
  }

  /** Any thread: shows the dialog for {@code callback} later, on the event thread. */
  static void show(Component owner, JSDialogType type, String title, String message,
      String defaultPrompt, JSDialogCallback callback) {
    SwingUtilities.invokeLater(() -> showNow(owner, type, title, message, defaultPrompt, callback));
  }

  private static void showNow(Component owner, JSDialogType type, String title, String message,
      String defaultPrompt, JSDialogCallback callback) {
    Window window = owner == null ? null : SwingUtilities.getWindowAncestor(owner);
    JDialog dialog =
        new JDialog(window, PlainText.text(title), Dialog.ModalityType.DOCUMENT_MODAL);
    dialog.setName("tavrel.jsdialog");
    dialog.setDefaultCloseOperation(JDialog.DISPOSE_ON_CLOSE);
    AtomicBoolean answered = new AtomicBoolean();
    JTextField input = new JTextField(defaultPrompt == null ? "" : defaultPrompt, 24);
    Runnable ok = () -> {
      if (answered.compareAndSet(false, true)) {
        callback.proceed(true, type == JSDialogType.PROMPT ? input.getText() : "");
        dialog.dispose();
      }
    };
    Runnable cancel = () -> {
      if (answered.compareAndSet(false, true)) {
        // An alert has no Cancel: closing it acknowledges it.
        callback.proceed(type == JSDialogType.ALERT, "");
        dialog.dispose();
      }
    };
    JPanel content = new JPanel(new BorderLayout(8, 8));
    content.setBorder(BorderFactory.createEmptyBorder(12, 12, 12, 12));
    JLabel text = PlainText.of(new JLabel(message == null ? "" : message));
    text.setName("tavrel.jsdialog.message");
    content.add(text, BorderLayout.NORTH);
    if (type == JSDialogType.PROMPT) {
      content.add(input, BorderLayout.CENTER);
      input.addActionListener(e -> ok.run());
    }
    JPanel buttons = new JPanel(new FlowLayout(FlowLayout.RIGHT));
    JButton okButton = new JButton("OK");
    okButton.setName("tavrel.jsdialog.ok");
    okButton.addActionListener(e -> ok.run());
    buttons.add(okButton);
    if (type != JSDialogType.ALERT) {
      JButton cancelButton = new JButton("Cancel");
      cancelButton.setName("tavrel.jsdialog.cancel");
      cancelButton.addActionListener(e -> cancel.run());
      buttons.add(cancelButton);
    }
    content.add(buttons, BorderLayout.SOUTH);
    dialog.setContentPane(content);
    dialog.getRootPane().setDefaultButton(okButton);
    // Escape cancels, as in every desktop dialog (acknowledges an alert).
    dialog.getRootPane().registerKeyboardAction(e -> cancel.run(),
        KeyStroke.getKeyStroke(KeyEvent.VK_ESCAPE, 0), JComponent.WHEN_IN_FOCUSED_WINDOW);
    dialog.addWindowListener(new WindowAdapter() {
      @Override
      public void windowClosing(WindowEvent e) {
        cancel.run();
      }
    });
    // The page moved on or the browser closed: the question is gone, and so is its dialog.
    callback.whenWithdrawn(() -> SwingUtilities.invokeLater(() -> {
      answered.set(true);
      dialog.dispose();
    }));
    if (callback.isWithdrawn()) {
      return;
    }
    dialog.pack();
    dialog.setLocationRelativeTo(owner);
    // Modal to the window only: setVisible returns when the dialog closes, other windows go on.
    dialog.setVisible(true);
  }
}
