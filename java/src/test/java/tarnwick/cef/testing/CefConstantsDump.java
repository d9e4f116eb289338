package tarnwick.cef.testing;

import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.Set;
import java.util.function.IntFunction;
import tarnwick.cef.ContextMenuParams;
import tarnwick.cef.CursorType;
import tarnwick.cef.EventFlags;
import tarnwick.cef.FileDialogMode;
import tarnwick.cef.JSDialogType;
import tarnwick.cef.KeyEvent;
import tarnwick.cef.MenuItem;
import tarnwick.cef.MouseButton;

/**
 * Prints every CEF constant the Java API names, one "CEF_NAME value JavaName" line each, for the
 * build's check that they have CEF's values (cmake/cef_api_constants_check.cmake). The CEF name is
 * the constant's prefix and the Java name; the check compares it with CEF's name without
 * underscores, since the Java names split some words CEF joins (NORTH_SOUTH_RESIZE).
 */
public final class CefConstantsDump {
  /** Java constants that are no CEF constant (Windows key codes, Chromium's own command ids). */
  private static final Set<String> NOT_CEF =
      Set.of("MenuItem.SEPARATOR_ID", "MenuItem.COPY_LINK_ADDRESS");

  private CefConstantsDump() {}

  public static void main(String[] args) throws IllegalAccessException {
    intFields(EventFlags.class, name -> "EVENTFLAG_");
    intFields(KeyEvent.class, name -> name.startsWith("VK_") ? null : "EVENTFLAG_");
    intFields(MenuItem.class, name -> "MENU_ID_");
    intFields(ContextMenuParams.class,
        name -> name.startsWith("CAN_") ? "CM_EDITFLAG_" : "CM_TYPEFLAG_");
    for (KeyEvent.Type type : KeyEvent.Type.values()) {
      print("KEYEVENT_" + type.name(), type.code(), "KeyEvent.Type." + type.name());
    }
    for (MouseButton button : MouseButton.values()) {
      print("MBT_" + button.name(), button.code(), "MouseButton." + button.name());
    }
    for (CursorType cursor : CursorType.values()) {
      print("CT_" + cursor.name(), cursor.cefValue(), "CursorType." + cursor.name());
    }
    for (FileDialogMode mode : FileDialogMode.values()) {
      print("FILE_DIALOG_" + mode.name(), cefValueOf(mode, FileDialogMode::fromCefValue),
          "FileDialogMode." + mode.name());
    }
    for (JSDialogType type : JSDialogType.values()) {
      print("JSDIALOGTYPE_" + type.name(), cefValueOf(type, JSDialogType::fromCefValue),
          "JSDialogType." + type.name());
    }
  }

  /** The public static int constants of `holder`, each under the CEF prefix `prefixOf` gives. */
  private static void intFields(Class<?> holder, java.util.function.Function<String, String> prefixOf)
      throws IllegalAccessException {
    for (Field field : holder.getFields()) {
      int modifiers = field.getModifiers();
      String javaName = holder.getSimpleName() + "." + field.getName();
      if (field.getType() != int.class || !Modifier.isStatic(modifiers)
          || !Modifier.isFinal(modifiers) || NOT_CEF.contains(javaName)) {
        continue;
      }
      String prefix = prefixOf.apply(field.getName());
      if (prefix != null) {
        print(prefix + field.getName(), field.getInt(null), javaName);
      }
    }
  }

  /** The number a Java enum takes CEF's value from: the first that reads as `value`. */
  private static <T> int cefValueOf(T value, IntFunction<T> fromCefValue) {
    for (int i = 0; i < 1024; i++) {
      if (fromCefValue.apply(i) == value) {
        return i;
      }
    }
    throw new IllegalStateException("no CEF value reads as " + value);
  }

  private static void print(String cefName, int value, String javaName) {
    System.out.println(cefName + " " + value + " " + javaName);
  }
}
