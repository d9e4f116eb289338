package tarnwick.cef.swing;

import java.awt.Component;
import java.awt.Frame;
import java.awt.Window;
import java.awt.event.HierarchyEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.util.function.Consumer;
import javax.swing.SwingUtilities;
import tarnwick.cef.Browser;

/**
 * Hides the component's browser while the component cannot be seen (removed from its parent, in a
 * tab not selected, its window hidden or minimised) and shows it again when it can: a hidden
 * browser paints nothing and its engine makes no frames. A component never shown yet is left as
 * it is, so a browser used without a window paints as before. Event thread only.
 */
final class ShowingTracker {
  private final Component component;
  private final Consumer<Consumer<Browser>> onBrowser;
  private Window window; // the ancestor window watched for minimising
  private boolean everShown;
  private boolean hidden;

  private final WindowAdapter windowEvents = new WindowAdapter() {
    @Override
    public void windowIconified(WindowEvent e) {
      update();
    }

    @Override
    public void windowDeiconified(WindowEvent e) {
      update();
    }

    @Override
    public void windowStateChanged(WindowEvent e) {
      update();
    }
  };

  ShowingTracker(Component component, Consumer<Consumer<Browser>> onBrowser) {
    this.component = component;
    this.onBrowser = onBrowser;
  }

  void install() {
    component.addHierarchyListener(e -> {
      if ((e.getChangeFlags()
          & (HierarchyEvent.SHOWING_CHANGED | HierarchyEvent.PARENT_CHANGED)) != 0) {
        watchWindow(SwingUtilities.getWindowAncestor(component));
        update();
      }
    });
  }

  /** Whether the browser was last told it is hidden. */
  boolean hidden() {
    return hidden;
  }

  private void watchWindow(Window now) {
    if (now == window) {
      return;
    }
    if (window != null) {
      window.removeWindowListener(windowEvents);
      window.removeWindowStateListener(windowEvents);
    }
    window = now;
    if (window != null) {
      window.addWindowListener(windowEvents);
      window.addWindowStateListener(windowEvents);
    }
  }

  private void update() {
    boolean minimised = window instanceof Frame frame
        && (frame.getExtendedState() & Frame.ICONIFIED) != 0;
    boolean visible = component.isShowing() && !minimised;
    everShown |= visible;
    boolean hide = everShown && !visible;
    if (hide != hidden) {
      hidden = hide;
      onBrowser.accept(b -> b.wasHidden(hide));
    }
  }
}
