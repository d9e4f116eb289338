package tarnwick.cef.resources;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Map;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.ResourceHandler;
import tarnwick.cef.ResourceHandlers;
import tarnwick.cef.ResourceRequest;
import tarnwick.cef.ResourceResponse;

/** The classpath handler over a class loader of a temporary directory: names, types, refusals. */
class ResourceHandlersTest {
  @TempDir Path dir;

  private ResourceHandler handler() throws Exception {
    Files.createDirectories(dir.resolve("web/sub"));
    Files.writeString(dir.resolve("web/index.html"), "<p>home</p>");
    Files.writeString(dir.resolve("web/sub/index.html"), "<p>sub</p>");
    Files.writeString(dir.resolve("web/app.mjs"), "export {}");
    Files.writeString(dir.resolve("web/caf\u00e9.css"), "p{}");
    Files.writeString(dir.resolve("secret.txt"), "secret");
    ClassLoader loader = new URLClassLoader(new URL[] {dir.toUri().toURL()}, null);
    return ResourceHandlers.classpath(loader, "/web/");
  }

  private static ResourceResponse get(ResourceHandler handler, String path) throws Exception {
    return handler.handle(new ResourceRequest("GET", "https://app.localhost" + path, Map.of(), null));
  }

  private static String body(ResourceResponse response) throws Exception {
    return new String(response.body().readAllBytes(), StandardCharsets.UTF_8);
  }

  @Test
  void servesResourcesUnderTheRootWithTheirTypes() throws Exception {
    ResourceHandler handler = handler();
    String[][] cases = {
        {"/", "text/html", "<p>home</p>"},
        {"/index.html?x=1#top", "text/html", "<p>home</p>"},
        {"/sub/", "text/html", "<p>sub</p>"},
        {"/sub/../app.mjs", "text/javascript", "export {}"},
        {"/caf%C3%A9.css", "text/css", "p{}"},
    };
    for (String[] c : cases) {
      ResourceResponse response = get(handler, c[0]);
      assertEquals(200, response.status(), c[0]);
      assertEquals(c[1], response.mimeType(), c[0]);
      assertEquals(c[2], body(response), c[0]);
    }
    assertNull(get(handler, "/missing.js"));
    // A directory without its trailing "/" is not found: neither its listing nor its index.
    assertNull(get(handler, "/sub"));
    assertEquals("image/png", ResourceHandlers.mimeType("a/B.PNG"));
    assertEquals("application/wasm", ResourceHandlers.mimeType("m.wasm"));
    assertEquals("application/octet-stream", ResourceHandlers.mimeType("README"));
  }

  @Test
  void aDirectoryInAJarWithoutItsSlashIsNotFound() throws Exception {
    Path jar = dir.resolve("web.jar");
    try (JarOutputStream out = new JarOutputStream(Files.newOutputStream(jar))) {
      for (String entry : new String[] {"web/", "web/sub/", "web/sub/index.html"}) {
        out.putNextEntry(new JarEntry(entry));
        if (!entry.endsWith("/")) {
          out.write("<p>sub</p>".getBytes(StandardCharsets.UTF_8));
        }
        out.closeEntry();
      }
    }
    ResourceHandler handler =
        ResourceHandlers.classpath(new URLClassLoader(new URL[] {jar.toUri().toURL()}, null), "web");
    assertNull(get(handler, "/sub"));
    assertEquals("<p>sub</p>", body(get(handler, "/sub/")));
  }

  @Test
  void refusesPathsThatLeaveTheRoot() throws Exception {
    ResourceHandler handler = handler();
    for (String path : new String[] {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
        "/sub/../../secret.txt", "/..%5csecret.txt", "/sub\\..\\..\\secret.txt", "/%00x",
        "/%zz", "/%ff"}) {
      ResourceResponse response = get(handler, path);
      assertEquals(403, response.status(), path);
      assertEquals("Forbidden", response.statusText(), path);
    }
    ResourceResponse post = handler.handle(
        new ResourceRequest("POST", "https://app.localhost/", Map.of(), new byte[] {1}));
    assertEquals(405, post.status());
  }

  @Test
  void responsesAreValuesWithHeaders() {
    ResourceResponse base = ResourceResponse.of(200, "text/plain", new byte[] {1, 2});
    ResourceResponse changed = base.withHeader("X-A", "1").withHeader("x-a", "2")
        .withStatusText("Fine");
    assertEquals(Map.of(), base.headers());
    assertEquals(Map.of("x-a", "2"), changed.headers());
    assertEquals("Fine", changed.statusText());
    assertEquals(2, changed.length());
    // What an HTTP response cannot carry is refused here, not left for the engine to drop.
    for (String name : new String[] {"Bad Name", "A:B", "X\tY", "X\u0000", "(x)", "caf\u00e9", ""}) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
          () -> base.withHeader(name, "v"), name);
      assertTrue(e.getMessage().contains("header name"), e.getMessage());
    }
    for (String value : new String[] {"a\r\nB: c", "a\nb", "a\rb", "a\u0000b"}) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
          () -> base.withHeader("X", value), value);
      assertTrue(e.getMessage().contains("header value"), e.getMessage());
    }
    for (String mime : new String[] {"text/html\r\nX: y", "text/plain\n", "text/\u0000plain"}) {
      IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
          () -> ResourceResponse.of(200, mime, new byte[0]), mime);
      assertTrue(e.getMessage().contains("MIME type"), e.getMessage());
    }
    for (String text : new String[] {"OK\r\nX: y", "OK\n", "O\u0000K"}) {
      assertThrows(IllegalArgumentException.class, () -> base.withStatusText(text), text);
    }
    assertEquals(Map.of("X-Tab", "a\tb"), base.withHeader("X-Tab", "a\tb").headers());
    assertThrows(IllegalArgumentException.class, () -> ResourceResponse.of(42, "x", new byte[0]));
  }
}
