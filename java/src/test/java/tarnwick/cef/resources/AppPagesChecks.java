package tarnwick.cef.resources;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static tarnwick.cef.testing.Waits.pumpUntil;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestInstance;
import tarnwick.cef.Browser;
import tarnwick.cef.BrowserListener;
import tarnwick.cef.CefRuntime;
import tarnwick.cef.CefRuntimes;
import tarnwick.cef.ResourceHandler;
import tarnwick.cef.ResourceHandlers;
import tarnwick.cef.ResourceResponse;
import tarnwick.cef.testing.TestPeer;
import tarnwick.cef.testing.Waits;

/**
 * An application's pages served from its class path under https://app.localhost/ on real pages
 * (headless Chromium), in both modes (the subclasses): a page, its script modules, stylesheet and image, a fetch of
 * JSON, a POST body, a refused "../" and a handler that throws. The page writes what it got into
 * its title.
 */
@TestInstance(TestInstance.Lifecycle.PER_CLASS)
abstract class AppPagesChecks {
  abstract CefRuntime.Mode mode();

  private Path extractionDir;
  private Path webDir;
  private CefRuntime runtime;

  @BeforeAll
  void start() throws Exception {
    Path dist = Waits.dist();
    extractionDir = Files.createTempDirectory("tavrel-app-pages-");
    Files.createSymbolicLink(extractionDir.resolve("chromium"), dist.resolve("chromium"));
    Files.createSymbolicLink(extractionDir.resolve("tavrel-helper"), dist.resolve("tavrel-helper"));
    Files.createDirectories(extractionDir.resolve("locales"));
    webDir = Files.createTempDirectory("tavrel-app-web-");
    Path root = Files.createDirectories(webDir.resolve("app/web"));
    Files.writeString(webDir.resolve("app/secret.txt"), "secret");
    Files.writeString(root.resolve("index.html"), "<!doctype html><html><head><title>app</title>"
        + "<link rel=\"stylesheet\" href=\"style.css\">"
        + "<script type=\"module\" src=\"main.mjs\"></script></head>"
        + "<body><img id=\"img\" src=\"pixel.png\"></body></html>");
    Files.writeString(root.resolve("style.css"), "body { background: rgb(1, 2, 3); }");
    Files.writeString(root.resolve("lib.mjs"), "export const value = 'module';");
    Files.writeString(root.resolve("data.json"), "{\"answer\": 42}");
    Files.writeString(root.resolve("main.mjs"), "import {value} from './lib.mjs';\n"
        + "const img = document.getElementById('img');\n"
        + "await new Promise(r => img.complete ? r() : (img.onload = r, img.onerror = r));\n"
        + "const color = getComputedStyle(document.body).backgroundColor;\n"
        + "const json = await (await fetch('data.json')).json();\n"
        + "const post = await (await fetch('/echo', {method: 'POST', body: 'posted \\u00e9'}))"
        + ".text();\n"
        + "const up = (await fetch('/%2e%2e/secret.txt')).status;\n"
        + "const boom = (await fetch('/boom')).status;\n"
        + "const missing = (await fetch('/missing.js')).status;\n"
        + "document.title = ['done', value, color, img.naturalWidth, json.answer, post, up, boom,"
        + " missing].join('|');\n");
    BufferedImage image = new BufferedImage(3, 1, BufferedImage.TYPE_INT_RGB);
    ImageIO.write(image, "png", root.resolve("pixel.png").toFile());
    runtime = CefRuntimes.create(mode(), extractionDir);
  }

  @AfterAll
  void stop() throws IOException {
    if (runtime != null) {
      runtime.close();
    }
    for (Path dir : new Path[] {extractionDir, webDir}) {
      if (dir == null) {
        continue;
      }
      try (Stream<Path> paths = Files.walk(dir)) {
        for (Path p : paths.sorted(Comparator.reverseOrder()).collect(Collectors.toList())) {
          Files.deleteIfExists(p);
        }
      }
    }
  }

  @Test
  void aPageWithModulesStylesImagesFetchAndPostIsServedFromTheClassPath() throws Exception {
    ClassLoader loader = new URLClassLoader(new URL[] {webDir.toUri().toURL()}, null);
    ResourceHandler files = ResourceHandlers.classpath(loader, "app/web");
    runtime.registerResourceHandler("https", "app.localhost", request -> {
      switch (request.path()) {
        case "/echo":
          return ResourceResponse.of(200, "text/plain", ("got " + request.method() + " "
              + new String(request.body(), StandardCharsets.UTF_8)).getBytes(
                  StandardCharsets.UTF_8));
        case "/boom":
          throw new IllegalStateException("boom");
        default:
          return files.handle(request);
      }
    });
    List<String> titles = new CopyOnWriteArrayList<>();
    Browser browser = runtime.createBrowser("https://app.localhost/", new TestPeer(320, 240),
        new BrowserListener() {
          @Override
          public void onTitleChange(Browser b, String title) {
            titles.add(title);
          }
        });
    try {
      pumpUntil(runtime, "the page's report", () -> titles.stream().anyMatch(
          t -> t.startsWith("done|")));
      String report = titles.stream().filter(t -> t.startsWith("done|")).findFirst().get();
      // Chromium resolves "/%2e%2e/secret.txt" to "/secret.txt" itself, which is not under the
      // root: 404, the file beside the root stays unserved (the handler's own refusal of paths
      // that climb out is in ResourceHandlersTest).
      assertEquals("done|module|rgb(1, 2, 3)|3|42|got POST posted \u00e9|404|500|404", report);
    } finally {
      browser.close();
    }
  }
}
