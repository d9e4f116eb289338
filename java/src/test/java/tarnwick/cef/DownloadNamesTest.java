package tarnwick.cef;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** A suggested name never picks a directory or a device by itself. */
class DownloadNamesTest {
  @ParameterizedTest
  @CsvSource(delimiter = ';', value = {
      "report.pdf;report.pdf",
      "../../etc/passwd;passwd",
      "..\\..\\evil\\x.exe;x.exe",
      "/abs/path/name.txt;name.txt",
      "..;download",
      ".;download",
      "'';download",
      ".hidden;hidden",
      "name. . .;name",
      "a<b>c:d|e?f*g\"h.txt;a_b_c_d_e_f_g_h.txt",
      "tab\there.txt;tab_here.txt",
      "CON;_CON",
      "lpt1.txt;_lpt1.txt",
      "\u202Etxt.exe;_txt.exe",
  })
  void safeNames(String suggested, String expected) {
    assertEquals(expected, DownloadNames.safeFileName(suggested));
  }

  @Test
  void longNamesKeepTheirExtension() {
    String name = DownloadNames.safeFileName("a".repeat(500) + ".tar.gz");
    assertEquals(200, name.length());
    assertEquals(".gz", name.substring(name.length() - 3));
  }

  @Test
  void aDownloadTargetWithANulIsRefusedBeforeItReachesTheNativeSide() {
    // The default file system refuses such a name; another provider's path may carry one.
    java.nio.file.Path target = (java.nio.file.Path) java.lang.reflect.Proxy.newProxyInstance(
        getClass().getClassLoader(), new Class<?>[] {java.nio.file.Path.class},
        (proxy, method, args) -> method.getName().equals("toAbsolutePath") ? proxy
            : method.getName().equals("toString") ? "/tmp/kept\0.exe" : null);
    java.util.List<String> answered = new java.util.ArrayList<>();
    BeforeDownloadCallback callback =
        new BeforeDownloadCallback((id, a, n, t, paths, k) -> answered.addAll(paths), 1);
    IllegalArgumentException e =
        assertThrows(IllegalArgumentException.class, () -> callback.proceed(target));
    assertEquals("download target holds a NUL: \"/tmp/kept\\0.exe\"", e.getMessage());
    assertEquals(java.util.List.of(), answered);
  }
}
