package tarnwick.cef.drags;

import static tarnwick.cef.testing.Waits.pumpUntil;

import java.awt.BorderLayout;
import java.awt.Dimension;
import java.awt.Point;
import java.awt.Robot;
import java.awt.datatransfer.DataFlavor;
import java.awt.datatransfer.Transferable;
import java.awt.event.InputEvent;
import java.lang.reflect.InvocationTargetException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Supplier;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JTextField;
import javax.swing.SwingUtilities;
import javax.swing.TransferHandler;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.swing.BrowserComponent;
import tarnwick.cef.testing.ChromiumDirectory;

/**
 * Real Swing drags between the component and other Swing components, with the real mouse
 * (java.awt.Robot): run under Xvfb (CTest does, see java/standalone.cmake). A file dragged from
 * a label onto the page's drop zone is read by the page, and the page's draggable text dragged onto
 * a text field lands there.
 */
class BrowserComponentDragChecks {
  @TempDir Path extractionDir;

  static <T> T onEdt(Supplier<T> work) {
    AtomicReference<T> result = new AtomicReference<>();
    try {
      SwingUtilities.invokeAndWait(() -> result.set(work.get()));
    } catch (InterruptedException | InvocationTargetException e) {
      throw new AssertionError(e);
    }
    return result.get();
  }

  // A label whose drag carries `file` as a Java file list, as a file manager's would.
  private static JLabel fileSource(Path file) {
    JLabel label = new JLabel("file");
    label.setPreferredSize(new Dimension(120, 60));
    label.setTransferHandler(new TransferHandler() {
      @Override
      public int getSourceActions(JComponent c) {
        return COPY;
      }

      @Override
      protected Transferable createTransferable(JComponent c) {
        return new Transferable() {
          @Override
          public DataFlavor[] getTransferDataFlavors() {
            return new DataFlavor[] {DataFlavor.javaFileListFlavor};
          }

          @Override
          public boolean isDataFlavorSupported(DataFlavor flavor) {
            return DataFlavor.javaFileListFlavor.equals(flavor);
          }

          @Override
          public Object getTransferData(DataFlavor flavor) {
            return List.of(file.toFile());
          }
        };
      }
    });
    label.addMouseMotionListener(new java.awt.event.MouseMotionAdapter() {
      @Override
      public void mouseDragged(java.awt.event.MouseEvent e) {
        label.getTransferHandler().exportAsDrag(label, e, TransferHandler.COPY);
      }
    });
    return label;
  }

  // Presses at `from`, moves to `to` in small steps (so both sides see a drag) and releases.
  private static void drag(Robot robot, Point from, Point to) {
    robot.mouseMove(from.x, from.y);
    robot.delay(100);
    robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
    for (int i = 1; i <= 30; i++) {
      robot.mouseMove(from.x + (to.x - from.x) * i / 30, from.y + (to.y - from.y) * i / 30);
      robot.delay(40);
    }
    robot.delay(300);
    robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
  }

  private static Point on(JComponent c, int x, int y) {
    return onEdt(() -> {
      Point at = c.getLocationOnScreen();
      return new Point(at.x + x, at.y + y);
    });
  }

  @ParameterizedTest
  @EnumSource(CefRuntime.Mode.class)
  void filesDropInAndThePagesTextDragsOut(CefRuntime.Mode mode) throws Exception {
    ChromiumDirectory.fill(extractionDir);
    Path page = extractionDir.resolve("drag.html");
    Files.writeString(page, RealDragChecks.PAGE_HTML, StandardCharsets.UTF_8);
    Path file = extractionDir.resolve("dropped.txt");
    Files.write(file, new byte[] {'o', 'k', 0, (byte) 0xff});
    AtomicReference<String> title = new AtomicReference<>("");
    BrowserListener titles = new BrowserListener() {
      @Override
      public void onTitleChange(Browser browser, String newTitle) {
        title.set(newTitle);
      }
    };
    try (CefRuntime runtime = CefRuntimes.create(mode, extractionDir)) {
      JTextField field = onEdt(() -> new JTextField(20));
      JLabel source = onEdt(() -> fileSource(file));
      JFrame frame = onEdt(() -> {
        JFrame f = new JFrame("drags");
        BrowserComponent view = new BrowserComponent(runtime, page.toUri().toString(), titles);
        view.setPreferredSize(new Dimension(500, 300));
        f.add(view, BorderLayout.CENTER);
        f.add(field, BorderLayout.SOUTH);
        f.add(source, BorderLayout.EAST);
        f.pack();
        f.setVisible(true);
        return f;
      });
      try {
        BrowserComponent view = (BrowserComponent) onEdt(
            () -> ((BorderLayout) frame.getContentPane().getLayout())
                .getLayoutComponent(BorderLayout.CENTER));
        pumpUntil(runtime, "the page", () -> "ready".equals(title.get()));
        Robot robot = new Robot();
        // The runtime thread must keep pumping while the robot drags: the page answers there.
        Thread driver = new Thread(() -> drag(robot, on(source, 60, 30), on(view, 100, 100)));
        driver.start();
        pumpUntil(runtime, "the dragged file read by the page",
            () -> "file dropped.txt 4 6f6b00ff".equals(title.get()));
        driver.join();

        driver = new Thread(() -> drag(robot, on(view, 350, 25), on(field, 40, 10)));
        driver.start();
        pumpUntil(runtime, "the page's text in the field",
            () -> onEdt(field::getText).contains("dragged words"));
        driver.join();
        pumpUntil(runtime, "the page's drag ended", () -> title.get().startsWith("dragend "));
      } finally {
        onEdt(() -> {
          frame.dispose();
          return null;
        });
      }
    }
  }
}
