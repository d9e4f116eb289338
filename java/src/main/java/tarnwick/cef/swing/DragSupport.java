package tarnwick.cef.swing;

import java.awt.Component;
import java.awt.GraphicsEnvironment;
import java.awt.MouseInfo;
import java.awt.Point;
import java.awt.PointerInfo;
import java.awt.datatransfer.DataFlavor;
import java.awt.datatransfer.StringSelection;
import java.awt.datatransfer.Transferable;
import java.awt.dnd.DnDConstants;
import java.awt.dnd.DropTarget;
import java.awt.dnd.DropTargetAdapter;
import java.awt.dnd.DropTargetDragEvent;
import java.awt.dnd.DropTargetDropEvent;
import java.awt.dnd.DropTargetEvent;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.io.File;
import java.io.IOException;
import java.net.URI;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import javax.swing.JComponent;
import javax.swing.SwingUtilities;
import javax.swing.TransferHandler;
import tarnwick.cef.Browser;
import tarnwick.cef.DragData;
import tarnwick.cef.DragOperations;

/**
 * The component's drags with the desktop. As a drop target it hands files, text and links dragged
 * onto it to the page (dragTargetDragEnter, over, leave, drop) and shows the page's answer as the
 * drag cursor; as a drag source it runs a drag the page starts as a Swing drag of its text or link
 * and tells the page where it ended.
 *
 * <p>Threads: AWT's drag events come on the event thread; browser calls go through {@code
 * onBrowser} (to the runtime thread). The operation the page accepts is written by the delivering
 * thread (volatile); {@link #startDragging} runs there too and hands the drag to the event thread.
 */
final class DragSupport {
  private static final System.Logger LOG = System.getLogger("tarnwick.cef.swing");
  private static final DataFlavor URI_LIST = uriListFlavor();

  private final Component component;
  private final Consumer<Consumer<Browser>> onBrowser;
  // The operation the page accepts for the drag over it, as last reported (delivering thread).
  private volatile int acceptedOperation = DragOperations.NONE;
  // Event thread: whether a drag entered the page (and was not refused as empty), and the last
  // left-button press or drag on the component (a Swing drag needs the event that began it).
  private boolean dragInside;
  private volatile MouseEvent lastPress;

  DragSupport(Component component, Consumer<Consumer<Browser>> onBrowser) {
    this.component = component;
    this.onBrowser = onBrowser;
  }

  /**
   * Makes the component a drop target and watches its presses (event thread). Without a display
   * (headless AWT) there is no drag and drop: nothing is installed and the page's drags are
   * declined.
   */
  void install() {
    if (GraphicsEnvironment.isHeadless()) {
      return;
    }
    new DropTarget(component, DnDConstants.ACTION_COPY_OR_MOVE | DnDConstants.ACTION_LINK,
        new Target(), true);
    MouseAdapter presses = new MouseAdapter() {
      @Override
      public void mousePressed(MouseEvent e) {
        if (SwingUtilities.isLeftMouseButton(e)) {
          lastPress = e;
        }
      }

      @Override
      public void mouseReleased(MouseEvent e) {
        if (SwingUtilities.isLeftMouseButton(e)) {
          lastPress = null;
        }
      }
    };
    component.addMouseListener(presses);
  }

  /** The page's answer for the drag over it (delivering thread). */
  void updateDragCursor(int operation) {
    acceptedOperation = operation;
  }

  /**
   * The page started dragging {@code data} (delivering thread): runs it as a Swing drag unless no
   * left button is down on the component, in which case it is declined (false).
   */
  boolean startDragging(DragData data, int allowedOps) {
    MouseEvent press = lastPress;
    String text = !data.fragmentText().isEmpty() ? data.fragmentText() : data.linkUrl();
    if (press == null || text.isEmpty()) {
      return false;
    }
    lastPress = null;
    SwingUtilities.invokeLater(() -> runDrag(press, new StringSelection(text), allowedOps));
    return true;
  }

  // Event thread. Swing's own drag export (TransferHandler.exportAsDrag) starts the system drag
  // from the press; exportDone ends the page's drag with the action taken, at the pointer's place.
  // A drag that cannot start ends at once as not dropped (exportDone with no action), so the page
  // goes on.
  private void runDrag(MouseEvent press, Transferable transferable, int allowedOps) {
    int actions = awtActions(allowedOps);
    if (actions == DnDConstants.ACTION_NONE) {
      actions = DnDConstants.ACTION_COPY;
    }
    int action = (actions & DnDConstants.ACTION_COPY) != 0 ? DnDConstants.ACTION_COPY
        : (actions & DnDConstants.ACTION_MOVE) != 0 ? DnDConstants.ACTION_MOVE
        : DnDConstants.ACTION_LINK;
    if (!(component instanceof JComponent)) {
      ended(press.getX(), press.getY(), DragOperations.NONE);
      return;
    }
    JComponent source = (JComponent) component;
    TransferHandler previous = source.getTransferHandler();
    int sourceActions = actions;
    source.setTransferHandler(new TransferHandler() {
      @Override
      public int getSourceActions(JComponent c) {
        return sourceActions;
      }

      @Override
      protected Transferable createTransferable(JComponent c) {
        return transferable;
      }

      @Override
      protected void exportDone(JComponent c, Transferable data, int doneAction) {
        source.setTransferHandler(previous);
        Point at = new Point(press.getX(), press.getY());
        PointerInfo pointer = MouseInfo.getPointerInfo();
        if (pointer != null) {
          at = pointer.getLocation();
          SwingUtilities.convertPointFromScreen(at, component);
        }
        ended(at.x, at.y, data == null ? DragOperations.NONE : cefOperation(doneAction));
      }
    });
    try {
      source.getTransferHandler().exportAsDrag(source, press, action);
    } catch (RuntimeException e) {
      LOG.log(System.Logger.Level.WARNING, "the page's drag could not start: " + e);
      source.setTransferHandler(previous);
      ended(press.getX(), press.getY(), DragOperations.NONE);
    }
  }

  private void ended(int x, int y, int operation) {
    onBrowser.accept(b -> {
      b.dragSourceEndedAt(x, y, operation);
      b.dragSourceSystemDragEnded();
    });
  }

  /** The drop-target side (event thread). */
  private final class Target extends DropTargetAdapter {
    @Override
    public void dragEnter(DropTargetDragEvent e) {
      DragData data = dragData(e.getTransferable());
      if (data == null || data.isEmpty()) {
        e.rejectDrag();
        return;
      }
      dragInside = true;
      acceptedOperation = DragOperations.NONE;
      Point p = e.getLocation();
      int ops = cefOperations(e.getSourceActions());
      onBrowser.accept(b -> b.dragTargetDragEnter(data, p.x, p.y, 0, ops));
      answer(e);
    }

    @Override
    public void dragOver(DropTargetDragEvent e) {
      if (!dragInside) {
        e.rejectDrag();
        return;
      }
      Point p = e.getLocation();
      int ops = cefOperations(e.getSourceActions());
      onBrowser.accept(b -> b.dragTargetDragOver(p.x, p.y, 0, ops));
      answer(e);
    }

    @Override
    public void dropActionChanged(DropTargetDragEvent e) {
      dragOver(e);
    }

    @Override
    public void dragExit(DropTargetEvent e) {
      if (dragInside) {
        dragInside = false;
        onBrowser.accept(Browser::dragTargetDragLeave);
      }
    }

    @Override
    public void drop(DropTargetDropEvent e) {
      if (!dragInside) {
        e.rejectDrop();
        return;
      }
      dragInside = false;
      int operation = acceptedOperation;
      if (operation == DragOperations.NONE) {
        e.rejectDrop();
        onBrowser.accept(Browser::dragTargetDragLeave);
        return;
      }
      e.acceptDrop(awtAction(operation));
      Point p = e.getLocation();
      onBrowser.accept(b -> b.dragTargetDrop(p.x, p.y, 0));
      e.dropComplete(true);
    }

    // The page's last answer decides the cursor; the answer to this very move comes later.
    private void answer(DropTargetDragEvent e) {
      int operation = acceptedOperation;
      if (operation == DragOperations.NONE) {
        e.rejectDrag();
      } else {
        e.acceptDrag(awtAction(operation));
      }
    }
  }

  /**
   * What a transferable from the desktop or another application carries: its files (a Java file
   * list, or file: URIs of a text/uri-list), else a link (a text/uri-list of other URLs, or a text
   * that is one http(s) URL), else its text; null when it carries none of them.
   */
  static DragData dragData(Transferable transferable) {
    try {
      if (transferable.isDataFlavorSupported(DataFlavor.javaFileListFlavor)) {
        List<Path> files = new ArrayList<>();
        for (Object file : (List<?>) transferable.getTransferData(DataFlavor.javaFileListFlavor)) {
          files.add(((File) file).getAbsoluteFile().toPath());
        }
        return DragData.ofFiles(files);
      }
      if (URI_LIST != null && transferable.isDataFlavorSupported(URI_LIST)) {
        DragData fromUris = fromUriList((String) transferable.getTransferData(URI_LIST));
        if (fromUris != null) {
          return fromUris;
        }
      }
      if (transferable.isDataFlavorSupported(DataFlavor.stringFlavor)) {
        String text = (String) transferable.getTransferData(DataFlavor.stringFlavor);
        String trimmed = text.trim();
        if (!trimmed.contains("\n") && (trimmed.startsWith("http://")
            || trimmed.startsWith("https://"))) {
          return new DragData(trimmed, "", text, "", "", List.of());
        }
        return DragData.ofText(text);
      }
    } catch (IOException | RuntimeException | java.awt.datatransfer.UnsupportedFlavorException e) {
      LOG.log(System.Logger.Level.WARNING, "a drag's data could not be read: " + e);
    }
    return null;
  }

  private static DragData fromUriList(String list) {
    List<Path> files = new ArrayList<>();
    String link = null;
    for (String line : list.split("\r?\n")) {
      String entry = line.trim();
      if (entry.isEmpty() || entry.startsWith("#")) {
        continue;
      }
      if (entry.startsWith("file:")) {
        try {
          files.add(Path.of(URI.create(entry)));
        } catch (IllegalArgumentException e) {
          LOG.log(System.Logger.Level.WARNING, "a dragged file URI does not read: " + entry);
        }
      } else if (link == null) {
        link = entry;
      }
    }
    if (!files.isEmpty()) {
      return DragData.ofFiles(files);
    }
    return link == null ? null : new DragData(link, "", link, "", "", List.of());
  }

  private static DataFlavor uriListFlavor() {
    try {
      return new DataFlavor("text/uri-list;class=java.lang.String");
    } catch (ClassNotFoundException e) {
      return null;
    }
  }

  /** CEF's operations of AWT's drop actions. */
  static int cefOperations(int awtActions) {
    int ops = DragOperations.NONE;
    if ((awtActions & DnDConstants.ACTION_COPY) != 0) {
      ops |= DragOperations.COPY;
    }
    if ((awtActions & DnDConstants.ACTION_MOVE) != 0) {
      ops |= DragOperations.MOVE;
    }
    if ((awtActions & DnDConstants.ACTION_LINK) != 0) {
      ops |= DragOperations.LINK;
    }
    return ops;
  }

  static int cefOperation(int awtAction) {
    int ops = cefOperations(awtAction);
    return (ops & DragOperations.COPY) != 0 ? DragOperations.COPY
        : (ops & DragOperations.MOVE) != 0 ? DragOperations.MOVE : ops & DragOperations.LINK;
  }

  /** AWT's actions of CEF's operations. */
  static int awtActions(int cefOps) {
    int actions = DnDConstants.ACTION_NONE;
    if ((cefOps & DragOperations.COPY) != 0) {
      actions |= DnDConstants.ACTION_COPY;
    }
    if ((cefOps & DragOperations.MOVE) != 0) {
      actions |= DnDConstants.ACTION_MOVE;
    }
    if ((cefOps & DragOperations.LINK) != 0) {
      actions |= DnDConstants.ACTION_LINK;
    }
    return actions;
  }

  private static int awtAction(int cefOperation) {
    int actions = awtActions(cefOperation);
    return actions == DnDConstants.ACTION_NONE ? DnDConstants.ACTION_COPY : actions;
  }
}
