package tarnwick.cef.swing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.io.File;
import java.util.List;
import javax.swing.filechooser.FileFilter;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** The chooser's filter accepts what the input's accept values name. */
class FileChoosersTest {
  @ParameterizedTest
  @CsvSource(delimiter = ';', value = {
      ".txt;notes.TXT;true",
      ".txt;notes.txt.exe;false",
      "image/*;photo.png;true",
      "image/*;photo.pdf;false",
      "image/png;photo.png;true",
      "image/png;photo.jpg;false",
      ".csv, text/html;page.html;true",
  })
  void acceptsWhatTheFiltersName(String accept, String name, boolean expected) {
    List<String> filters = List.of(accept.split(","));
    FileFilter filter = FileChoosers.acceptFilter(filters);
    assertEquals(expected, filter.accept(new File(name)), accept + " " + name);
  }

  @ParameterizedTest
  @CsvSource(delimiter = ';', value = {"''", "' '"})
  void noFiltersMeansEveryFile(String accept) {
    assertNull(FileChoosers.acceptFilter(List.of(accept)));
  }
}
