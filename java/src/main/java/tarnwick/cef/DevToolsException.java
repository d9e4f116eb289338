package tarnwick.cef;

import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A DevTools method call that failed: DevTools' error (an unknown method, bad params) or a browser
 * that could not take it (closed, not ready). {@link #getMessage()} is DevTools' message; {@link
 * #errorJson()} the whole error object.
 */
public final class DevToolsException extends RuntimeException {
  private static final long serialVersionUID = 1L;
  private static final Pattern CODE = Pattern.compile("\"code\"\\s*:\\s*(-?\\d+)");
  private static final Pattern MESSAGE =
      Pattern.compile("\"message\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\"");

  private final String method;
  private final String errorJson;
  private final int code;

  public DevToolsException(String method, String errorJson) {
    super(method + ": " + messageOf(errorJson));
    this.method = method;
    this.errorJson = errorJson;
    Matcher m = CODE.matcher(errorJson);
    this.code = m.find() ? parseCode(m.group(1)) : 0;
  }

  /** The method that failed. */
  public String method() {
    return method;
  }

  /** DevTools' error object, for example {@code {"code":-32601,"message":"'X' wasn't found"}}. */
  public String errorJson() {
    return errorJson;
  }

  /** DevTools' error code (0 when the error object has none). */
  public int code() {
    return code;
  }

  private static int parseCode(String digits) {
    try {
      return Integer.parseInt(digits);
    } catch (NumberFormatException e) {
      return 0;
    }
  }

  private static String messageOf(String errorJson) {
    Matcher m = MESSAGE.matcher(errorJson);
    if (!m.find()) {
      return errorJson;
    }
    return m.group(1).replace("\\\"", "\"").replace("\\\\", "\\");
  }
}
