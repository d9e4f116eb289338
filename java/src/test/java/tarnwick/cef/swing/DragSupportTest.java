package tarnwick.cef.swing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.awt.datatransfer.DataFlavor;
import java.awt.datatransfer.StringSelection;
import java.awt.datatransfer.Transferable;
import java.awt.dnd.DnDConstants;
import java.io.File;
import java.nio.file.Path;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import tarnwick.cef.DragData;
import tarnwick.cef.DragOperations;

/** What the component makes of a drag's transferable, and AWT's actions as CEF's operations. */
class DragSupportTest {
  // A transferable offering exactly `data`, flavour by flavour.
  private static Transferable offering(Map<DataFlavor, Object> data) {
    return new Transferable() {
      @Override
      public DataFlavor[] getTransferDataFlavors() {
        return data.keySet().toArray(new DataFlavor[0]);
      }

      @Override
      public boolean isDataFlavorSupported(DataFlavor flavor) {
        return data.containsKey(flavor);
      }

      @Override
      public Object getTransferData(DataFlavor flavor) {
        return data.get(flavor);
      }
    };
  }

  private static DataFlavor uriList() throws Exception {
    return new DataFlavor("text/uri-list;class=java.lang.String");
  }

  @Test
  void transferablesBecomeFilesLinksOrText() throws Exception {
    Path a = Path.of("/tmp/a b.txt");
    assertEquals(DragData.ofFiles(List.of(a)), DragSupport.dragData(
        offering(Map.of(DataFlavor.javaFileListFlavor, List.of(a.toFile())))));
    // A file manager's URI list, with a comment line.
    assertEquals(DragData.ofFiles(List.of(a, Path.of("/tmp/c"))), DragSupport.dragData(offering(
        Map.of(uriList(), "# from a file manager\r\nfile:///tmp/a%20b.txt\r\nfile:///tmp/c\r\n"))));
    assertEquals(new DragData("https://a.test/x", "", "https://a.test/x", "", "", List.of()),
        DragSupport.dragData(offering(Map.of(uriList(), "https://a.test/x\n"))));
    assertEquals(new DragData("https://a.test/y", "", " https://a.test/y ", "", "", List.of()),
        DragSupport.dragData(new StringSelection(" https://a.test/y ")));
    assertEquals(DragData.ofText("two\nhttps://a.test/z"),
        DragSupport.dragData(new StringSelection("two\nhttps://a.test/z")));
    assertNull(DragSupport.dragData(offering(Map.of(DataFlavor.imageFlavor, new Object()))));
    // A relative file in a Java list is taken as the JVM's: made absolute.
    DragData relative = DragSupport.dragData(
        offering(Map.of(DataFlavor.javaFileListFlavor, List.of(new File("r.txt")))));
    assertEquals(new File("r.txt").getAbsoluteFile().toPath(), relative.files().get(0));
  }

  @Test
  void actionsAndOperationsMapBothWays() {
    assertEquals(DragOperations.COPY | DragOperations.MOVE | DragOperations.LINK,
        DragSupport.cefOperations(DnDConstants.ACTION_COPY_OR_MOVE | DnDConstants.ACTION_LINK));
    assertEquals(DragOperations.NONE, DragSupport.cefOperations(DnDConstants.ACTION_NONE));
    assertEquals(DragOperations.MOVE, DragSupport.cefOperation(DnDConstants.ACTION_MOVE));
    assertEquals(DnDConstants.ACTION_COPY | DnDConstants.ACTION_LINK,
        DragSupport.awtActions(DragOperations.COPY | DragOperations.LINK | DragOperations.PRIVATE));
    assertEquals(DnDConstants.ACTION_COPY_OR_MOVE | DnDConstants.ACTION_LINK,
        DragSupport.awtActions(DragOperations.EVERY));
  }
}
