package tarnwick.cef.jni;

/**
 * Hears a cookie call's answer once, on the runtime's thread: ok, the count (cookies visited or
 * deleted), and visited cookies as {@link tarnwick.cef.NativeCookies} lays them out.
 */
public interface CookieReceiver {
  void onCookiesDone(boolean ok, int count, String[] texts, long[] numbers);
}
