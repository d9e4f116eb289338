package tarnwick.cef.swing;

import java.util.List;
import javax.swing.JComponent;
import javax.swing.JMenuItem;
import javax.swing.JPopupMenu;
import javax.swing.SwingUtilities;
import javax.swing.event.PopupMenuEvent;
import javax.swing.event.PopupMenuListener;
import tarnwick.cef.ContextMenuCallback;
import tarnwick.cef.ContextMenuParams;
import tarnwick.cef.MenuItem;

/**
 * The component's default context menu: a {@link JPopupMenu} of the page's items at the click.
 * Choosing an item runs its command; closing the menu otherwise cancels it; the question's
 * withdrawal closes it. Event thread only.
 */
final class ContextMenuPopup {
  private ContextMenuPopup() {}

  /** Shows the menu over {@code owner}; cancels at once when there is nothing to show it on. */
  static JPopupMenu show(JComponent owner, ContextMenuParams params, List<MenuItem> items,
      ContextMenuCallback callback) {
    if (!owner.isShowing() || items.isEmpty()) {
      callback.cancel();
      return null;
    }
    JPopupMenu popup = new JPopupMenu();
    for (MenuItem item : items) {
      if (item.isSeparator()) {
        popup.addSeparator();
        continue;
      }
      JMenuItem entry = PlainText.of(new JMenuItem(item.label()));
      entry.setEnabled(item.enabled());
      int command = item.commandId();
      entry.addActionListener(e -> callback.run(command));
      popup.add(entry);
    }
    popup.addPopupMenuListener(new PopupMenuListener() {
      @Override
      public void popupMenuWillBecomeVisible(PopupMenuEvent e) {}

      @Override
      public void popupMenuWillBecomeInvisible(PopupMenuEvent e) {
        // A chosen item's action comes right after the menu hides: only then is it cancelled
        // (a withdrawn menu is answered by no one).
        SwingUtilities.invokeLater(() -> {
          if (!callback.isWithdrawn()) {
            callback.cancel();
          }
        });
      }

      @Override
      public void popupMenuCanceled(PopupMenuEvent e) {}
    });
    // The page withdrew the menu (it navigated, or the browser closed): the menu goes.
    callback.whenWithdrawn(() -> SwingUtilities.invokeLater(() -> popup.setVisible(false)));
    if (callback.isWithdrawn()) {
      return null;
    }
    popup.show(owner, params.x(), params.y());
    return popup;
  }
}
