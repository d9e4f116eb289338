package tarnwick.cef;

import java.io.IOException;
import java.net.JarURLConnection;
import java.net.URISyntaxException;
import java.net.URL;
import java.net.URLConnection;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.Deque;
import java.util.Locale;
import java.util.Map;
import java.util.Objects;
import java.util.jar.JarEntry;

/** Ready-made {@link ResourceHandler}s. */
public final class ResourceHandlers {
  private static final Map<String, String> MIME_TYPES = Map.ofEntries(
      Map.entry("html", "text/html"), Map.entry("htm", "text/html"),
      Map.entry("js", "text/javascript"), Map.entry("mjs", "text/javascript"),
      Map.entry("css", "text/css"), Map.entry("json", "application/json"),
      Map.entry("svg", "image/svg+xml"), Map.entry("png", "image/png"),
      Map.entry("jpg", "image/jpeg"), Map.entry("jpeg", "image/jpeg"),
      Map.entry("gif", "image/gif"), Map.entry("webp", "image/webp"),
      Map.entry("woff2", "font/woff2"), Map.entry("wasm", "application/wasm"),
      Map.entry("txt", "text/plain"));

  private ResourceHandlers() {}

  /**
   * Serves the resources of {@code loader} under {@code root} (for example "web" for the jar's
   * "web/" folder): the URL's path, percent-decoded as UTF-8, names the resource; a path ending in
   * "/" names its "index.html". MIME types go by extension (html, js, mjs, css, json, svg, png,
   * jpg, gif, webp, woff2, wasm; others application/octet-stream). A path that would climb out of
   * {@code root} (".." beyond it, also as %2e%2e), holds a backslash or a NUL, or does not decode
   * is refused with 403; a missing resource, or a directory named without its trailing "/", is 404; a method other than GET or HEAD is 405.
   */
  public static ResourceHandler classpath(ClassLoader loader, String root) {
    Objects.requireNonNull(loader, "loader");
    String base = trimSlashes(Objects.requireNonNull(root, "root"));
    return request -> {
      if (!request.method().equals("GET") && !request.method().equals("HEAD")) {
        return text(405, "Method Not Allowed", request.method() + " is not served here");
      }
      String relative = resolve(request.path());
      if (relative == null) {
        return text(403, "Forbidden", "path refused: " + request.path());
      }
      if (relative.isEmpty() || relative.endsWith("/")) {
        relative += "index.html";
      }
      String name = base.isEmpty() ? relative : base + "/" + relative;
      URL resource = loader.getResource(name);
      if (resource == null) {
        return null;
      }
      URLConnection connection = resource.openConnection();
      // A directory named without its trailing "/" is no resource: its listing (a file system's)
      // or its empty entry (a jar's) is not served.
      if (isDirectory(resource, connection)) {
        return null;
      }
      long length = connection.getContentLengthLong();
      ResourceResponse response =
          ResourceResponse.of(200, mimeType(relative), connection.getInputStream());
      return length >= 0 ? response.withHeader("Content-Length", Long.toString(length)) : response;
    };
  }

  private static boolean isDirectory(URL resource, URLConnection connection) throws IOException {
    if (connection instanceof JarURLConnection) {
      JarEntry entry = ((JarURLConnection) connection).getJarEntry();
      return entry != null && entry.isDirectory();
    }
    if ("file".equals(resource.getProtocol())) {
      try {
        return Files.isDirectory(Path.of(resource.toURI()));
      } catch (URISyntaxException | IllegalArgumentException e) {
        return false;
      }
    }
    return false;
  }

  /** The MIME type for a file name by its extension (application/octet-stream when unknown). */
  public static String mimeType(String name) {
    int dot = name.lastIndexOf('.');
    String extension = dot < 0 ? "" : name.substring(dot + 1).toLowerCase(Locale.ROOT);
    return MIME_TYPES.getOrDefault(extension, "application/octet-stream");
  }

  /**
   * The path below the root that {@code urlPath} names ("" for the root itself, a trailing "/"
   * kept), or null when it climbs out of the root or cannot be a resource name.
   */
  static String resolve(String urlPath) {
    String decoded = percentDecode(urlPath);
    if (decoded == null || decoded.indexOf('\\') >= 0 || decoded.indexOf('\0') >= 0) {
      return null;
    }
    Deque<String> parts = new ArrayDeque<>();
    String[] segments = decoded.split("/", -1);
    for (String segment : segments) {
      if (segment.isEmpty() || segment.equals(".")) {
        continue;
      }
      if (segment.equals("..")) {
        if (parts.isEmpty()) {
          return null;
        }
        parts.removeLast();
        continue;
      }
      parts.addLast(segment);
    }
    String joined = String.join("/", parts);
    boolean directory = decoded.endsWith("/") || decoded.endsWith("/.") || decoded.endsWith("/..");
    return directory && !joined.isEmpty() ? joined + "/" : joined;
  }

  // Null when an escape is broken or the bytes are not UTF-8.
  private static String percentDecode(String text) {
    try {
      return StandardCharsets.UTF_8.newDecoder()
          .decode(java.nio.ByteBuffer.wrap(PercentCoding.decodeBytes(text))).toString();
    } catch (IllegalArgumentException | java.nio.charset.CharacterCodingException e) {
      return null;
    }
  }

  private static String trimSlashes(String root) {
    int start = 0;
    int end = root.length();
    while (start < end && root.charAt(start) == '/') {
      start++;
    }
    while (end > start && root.charAt(end - 1) == '/') {
      end--;
    }
    return root.substring(start, end);
  }

  private static ResourceResponse text(int status, String statusText, String message) {
    return ResourceResponse.of(status, "text/plain", message.getBytes(StandardCharsets.UTF_8))
        .withStatusText(statusText);
  }
}
