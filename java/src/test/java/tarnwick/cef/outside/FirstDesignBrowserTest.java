package tarnwick.cef.outside;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import tarnwick.cef.Browser;
import tarnwick.cef.KeyEvent;

/**
 * A {@link Browser} written outside tavrel against the first design, which had only the methods
 * implemented here: it must keep compiling (this file is the check), and every operation added
 * since refuses itself instead of failing to link.
 */
class FirstDesignBrowserTest {
  @Test
  void anImplementationOfTheFirstDesignCompilesAndRefusesLaterOperations() {
    List<String> calls = new ArrayList<>();
    Browser browser = new Browser() {
      @Override
      public boolean isReady() {
        return true;
      }

      @Override
      public void loadURL(String url) {
        calls.add("loadURL " + url);
      }

      @Override
      public void reload(boolean ignoreCache) {}

      @Override
      public void sendMouseMoveEvent(int x, int y, boolean mouseLeave) {}

      @Override
      public void sendMouseClickEvent(int x, int y, boolean mouseUp, int clickCount) {}

      @Override
      public void sendMouseWheelEvent(int x, int y, int deltaX, int deltaY) {}

      @Override
      public void wasResized() {}

      @Override
      public void close() {}
    };

    browser.loadURL("about:blank");
    assertEquals(List.of("loadURL about:blank"), calls);
    Map<String, Executable> added = Map.of(
        "sendKeyEvent", () -> browser.sendKeyEvent(KeyEvent.keyDown('A', 0)),
        "setFocus", () -> browser.setFocus(true),
        "goBack", browser::goBack,
        "goForward", browser::goForward,
        "stopLoad", browser::stopLoad,
        "executeJavaScript", () -> browser.executeJavaScript("1", "", 0),
        "executeJavaScript(code)", () -> browser.executeJavaScript("1"),
        "setListener", () -> browser.setListener(null));
    added.forEach((name, call) -> assertThrows(UnsupportedOperationException.class, call, name));
  }
}
