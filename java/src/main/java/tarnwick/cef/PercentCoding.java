package tarnwick.cef;

import static java.nio.charset.StandardCharsets.UTF_8;

import java.io.ByteArrayOutputStream;

/**
 * Percent coding of UTF-8 text, once for every place that needs it: the standalone protocol's
 * texts (scripts, answers, page texts, resource requests) and the paths of resource URLs.
 * Stateless; any thread.
 */
public final class PercentCoding {
  private PercentCoding() {}

  /** %XX for every UTF-8 byte outside A-Z, a-z, 0-9 and "-._~". */
  public static String encode(String text) {
    byte[] bytes = text.getBytes(UTF_8);
    StringBuilder out = new StringBuilder(bytes.length + 16);
    for (byte b : bytes) {
      int c = b & 0xFF;
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
          || c == '.' || c == '_' || c == '~') {
        out.append((char) c);
      } else {
        out.append('%').append(Character.forDigit(c >> 4, 16)).append(Character.forDigit(c & 15, 16));
      }
    }
    return out.toString();
  }

  /**
   * The bytes {@code text} stands for: %XX escapes decoded, every other character as its UTF-8.
   * A broken escape throws {@link IllegalArgumentException} ("bad percent escape at <index>").
   */
  public static byte[] decodeBytes(String text) {
    return decode(text, true);
  }

  /** {@link #decodeBytes} read as UTF-8 (malformed bytes become U+FFFD). */
  public static String decode(String text) {
    return text.indexOf('%') < 0 ? text : new String(decode(text, true), UTF_8);
  }

  /** As {@link #decode}, but a broken escape stands for itself instead of failing. */
  public static String decodeLenient(String text) {
    return text.indexOf('%') < 0 ? text : new String(decode(text, false), UTF_8);
  }

  private static byte[] decode(String text, boolean strict) {
    ByteArrayOutputStream out = new ByteArrayOutputStream(text.length());
    for (int i = 0; i < text.length(); i++) {
      char c = text.charAt(i);
      if (c == '%') {
        int high = i + 2 < text.length() ? Character.digit(text.charAt(i + 1), 16) : -1;
        int low = i + 2 < text.length() ? Character.digit(text.charAt(i + 2), 16) : -1;
        if (high >= 0 && low >= 0) {
          out.write(high * 16 + low);
          i += 2;
          continue;
        }
        if (strict) {
          throw new IllegalArgumentException("bad percent escape at " + i);
        }
      }
      if (c < 0x80) {
        out.write(c);
      } else {
        // A surrogate pair is one character: encode both halves together.
        int end = Character.isHighSurrogate(c) && i + 1 < text.length()
            && Character.isLowSurrogate(text.charAt(i + 1)) ? i + 2 : i + 1;
        byte[] bytes = text.substring(i, end).getBytes(UTF_8);
        out.write(bytes, 0, bytes.length);
        i = end - 1;
      }
    }
    return out.toByteArray();
  }
}
