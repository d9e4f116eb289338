package tarnwick.cef;

import java.time.Instant;
import java.util.Objects;

/**
 * One cookie, as CEF's {@code CefCookie}. An empty domain, when setting, makes a host cookie of
 * the URL it is set for; a domain makes a domain cookie (visits show it with a leading dot). An
 * empty path is "/". {@code expires} null is a session cookie; {@code creation} and {@code
 * lastAccess} are null when the engine does not tell them (and are ignored when setting).
 */
public record Cookie(String name, String value, String domain, String path, boolean secure,
    boolean httpOnly, Instant creation, Instant lastAccess, Instant expires, SameSite sameSite,
    Priority priority) {
  /** CEF's {@code cef_cookie_same_site_t}. */
  public enum SameSite { UNSPECIFIED, NO_RESTRICTION, LAX, STRICT }

  /** CEF's {@code cef_cookie_priority_t} (LOW -1, MEDIUM 0, HIGH 1). */
  public enum Priority { LOW, MEDIUM, HIGH }

  public Cookie {
    name = Objects.requireNonNull(name, "name");
    value = value == null ? "" : value;
    domain = domain == null ? "" : domain;
    path = path == null ? "" : path;
    sameSite = sameSite == null ? SameSite.UNSPECIFIED : sameSite;
    priority = priority == null ? Priority.MEDIUM : priority;
  }

  /** A session host cookie at "/" with default attributes. */
  public static Cookie of(String name, String value) {
    return new Cookie(name, value, "", "", false, false, null, null, null, null, null);
  }

  /** This cookie with another path. */
  public Cookie withPath(String newPath) {
    return new Cookie(name, value, domain, newPath, secure, httpOnly, creation, lastAccess,
        expires, sameSite, priority);
  }

  /** This cookie expiring at {@code when} (null: a session cookie). */
  public Cookie withExpires(Instant when) {
    return new Cookie(name, value, domain, path, secure, httpOnly, creation, lastAccess, when,
        sameSite, priority);
  }

  /** Only the name and lengths: values are the page's data and stay out of logs. */
  @Override
  public String toString() {
    return "Cookie[name of " + name.length() + " chars, value of " + value.length() + " chars]";
  }
}
