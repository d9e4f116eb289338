/*
 * Turns CEF key events into the parameters of DevTools Input.dispatchKeyEvent, naming each key for
 * the page from its Windows virtual key code and the character it types. keyNames tries a code in
 * a fixed order: the generic modifiers and Enter by hand, then the named table, the printable
 * table, the digit, letter, keypad-digit and function-key ranges, and finally a fallback.
 * KeyEventMapper::map builds the fields every event shares. It then names a down or up event
 * through keyNames, or assembles the text of a char event. Only char events touch
 * pendingHighSurrogate, which carries a high surrogate from one call to the next, so one mapper
 * must see a page's events in order.
 */
#include "chromium/KeyMapping.h"

#include <string>

#include "chromium/InputMapping.h"
#include "include/internal/cef_string.h"

namespace cefstandin {

namespace {

using nlohmann::json;

// Control characters below 0x20, DEL and either surrogate half count as not printable. A lone
// surrogate cannot become UTF-8 text by itself, so a key that types one falls back to its table or
// range name.
bool printable(char16_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF);
}

bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

std::string utf8(const std::u16string& text) {
  return CefString(text).ToString();
}

// Keys whose names do not depend on the character typed.
struct NamedKey {
  int windowsKeyCode;
  const char* code;
  const char* key;
};

constexpr NamedKey kNamedKeys[] = {
    {0x08, "Backspace", "Backspace"},
    {0x09, "Tab", "Tab"},
    {0x0C, "NumpadClear", "Clear"},
    {0x0D, "Enter", "Enter"},
    {0x13, "Pause", "Pause"},
    {0x14, "CapsLock", "CapsLock"},
    {0x1B, "Escape", "Escape"},
    {0x21, "PageUp", "PageUp"},
    {0x22, "PageDown", "PageDown"},
    {0x23, "End", "End"},
    {0x24, "Home", "Home"},
    {0x25, "ArrowLeft", "ArrowLeft"},
    {0x26, "ArrowUp", "ArrowUp"},
    {0x27, "ArrowRight", "ArrowRight"},
    {0x28, "ArrowDown", "ArrowDown"},
    {0x2C, "PrintScreen", "PrintScreen"},
    {0x2D, "Insert", "Insert"},
    {0x2E, "Delete", "Delete"},
    {0x5B, "MetaLeft", "Meta"},
    {0x5C, "MetaRight", "Meta"},
    {0x5D, "ContextMenu", "ContextMenu"},
    {0x90, "NumLock", "NumLock"},
    {0x91, "ScrollLock", "ScrollLock"},
    {0xA0, "ShiftLeft", "Shift"},
    {0xA1, "ShiftRight", "Shift"},
    {0xA2, "ControlLeft", "Control"},
    {0xA3, "ControlRight", "Control"},
    {0xA4, "AltLeft", "Alt"},
    {0xA5, "AltRight", "AltGraph"},
};

// Printable keys: the code and the key when no printable character comes with the event.
struct PrintableKey {
  int windowsKeyCode;
  const char* code;
  const char* key;
};

// The key here is only a fallback, because keyNames prefers the typed character: code 0xBA with
// character ':' reports code "Semicolon" and key ":".
constexpr PrintableKey kPrintableKeys[] = {
    {0x20, "Space", " "},         {0x6A, "NumpadMultiply", "*"}, {0x6B, "NumpadAdd", "+"},
    {0x6C, "NumpadComma", ","},   {0x6D, "NumpadSubtract", "-"}, {0x6E, "NumpadDecimal", "."},
    {0x6F, "NumpadDivide", "/"},  {0xBA, "Semicolon", ";"},      {0xBB, "Equal", "="},
    {0xBC, "Comma", ","},         {0xBD, "Minus", "-"},          {0xBE, "Period", "."},
    {0xBF, "Slash", "/"},         {0xC0, "Backquote", "`"},      {0xDB, "BracketLeft", "["},
    {0xDC, "Backslash", "\\"},    {0xDD, "BracketRight", "]"},   {0xDE, "Quote", "'"},
    {0xE2, "IntlBackslash", "\\"},
};

// The location the protocol takes: 0 standard, 1 left, 2 right, 3 numeric keypad.
int location(uint32_t modifiers) {
  // The flags are tested keypad first, then left, then right, so a keypad event that also carries
  // a side flag reports 3.
  if (modifiers & EVENTFLAG_IS_KEY_PAD)
    return 3;
  if (modifiers & EVENTFLAG_IS_LEFT)
    return 1;
  if (modifiers & EVENTFLAG_IS_RIGHT)
    return 2;
  return 0;
}

}  // namespace

KeyNames keyNames(int windowsKeyCode, uint32_t modifiers, char16_t character) {
  const bool right = (modifiers & EVENTFLAG_IS_RIGHT) != 0;
  const bool keypad = (modifiers & EVENTFLAG_IS_KEY_PAD) != 0;
  // This stays empty unless the character is printable, so "\r" or a surrogate half never becomes
  // the key and the table or range value is used instead.
  const std::string typed = printable(character) ? utf8(std::u16string(1, character)) : "";
  // These cases run before the tables so the flags can pick the side or keypad variant; for
  // example, 0x0D with IS_KEY_PAD gives code "NumpadEnter" and key "Enter".
  switch (windowsKeyCode) {
    // The generic modifier codes Windows reports; the side comes from the flags.
    case 0x10:
      return {right ? "ShiftRight" : "ShiftLeft", "Shift"};
    case 0x11:
      return {right ? "ControlRight" : "ControlLeft", "Control"};
    case 0x12:
      return {right ? "AltRight" : "AltLeft", "Alt"};
    case 0x0D:
      return {keypad ? "NumpadEnter" : "Enter", "Enter"};
    default:
      break;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (named.windowsKeyCode == windowsKeyCode)
      return {named.code, named.key};
  }
  for (const PrintableKey& key : kPrintableKeys) {
    if (key.windowsKeyCode == windowsKeyCode)
      return {key.code, typed.empty() ? key.key : typed};
  }
  if (windowsKeyCode >= '0' && windowsKeyCode <= '9') {
    const std::string digit(1, static_cast<char>(windowsKeyCode));
    return {"Digit" + digit, typed.empty() ? digit : typed};
  }
  if (windowsKeyCode >= 'A' && windowsKeyCode <= 'Z') {
    const char upper = static_cast<char>(windowsKeyCode);
    // Without a typed character, a letter's case follows only the Shift flag. Adding 32 gives
    // ASCII lowercase, so 'A' (0x41) becomes 'a' (0x61).
    const char shown = (modifiers & EVENTFLAG_SHIFT_DOWN) ? upper : static_cast<char>(upper + 32);
    return {std::string("Key") + upper, typed.empty() ? std::string(1, shown) : typed};
  }
  if (windowsKeyCode >= 0x60 && windowsKeyCode <= 0x69) {
    // Keypad digits start at 0x60, so 0x63 gives '0' + 3 and code "Numpad3".
    const std::string digit(1, static_cast<char>('0' + windowsKeyCode - 0x60));
    return {"Numpad" + digit, typed.empty() ? digit : typed};
  }
  if (windowsKeyCode >= 0x70 && windowsKeyCode <= 0x87) {
    // 0x70 is F1, so 0x7B gives 0x7B - 0x70 + 1 = 12, "F12"; the range ends at F24. Function keys
    // ignore the typed character.
    const std::string name = "F" + std::to_string(windowsKeyCode - 0x70 + 1);
    return {name, name};
  }
  // An unknown code leaves code empty; key is the typed character if there is one, else
  // "Unidentified".
  return {"", typed.empty() ? "Unidentified" : typed};
}

std::optional<json> KeyEventMapper::map(const CefKeyEvent& event) {
  // Every event type shares these fields, and location comes from the flags alone.
  json params = {{"modifiers", devToolsModifiers(event.modifiers)},
                 {"windowsVirtualKeyCode", event.windows_key_code},
                 {"nativeVirtualKeyCode", event.native_key_code},
                 {"autoRepeat", (event.modifiers & EVENTFLAG_IS_REPEAT) != 0},
                 {"isKeypad", (event.modifiers & EVENTFLAG_IS_KEY_PAD) != 0},
                 {"isSystemKey", event.is_system_key != 0},
                 {"location", location(event.modifiers)}};

  if (event.type != KEYEVENT_CHAR) {
    const KeyNames names = keyNames(event.windows_key_code, event.modifiers, event.character);
    params["code"] = names.code;
    params["key"] = names.key;
    switch (event.type) {
      case KEYEVENT_RAWKEYDOWN:
        params["type"] = "rawKeyDown";
        break;
      case KEYEVENT_KEYDOWN:
        params["type"] = "keyDown";
        // Text goes out only when the event carries a character. The unmodified text falls back to
        // the character itself when CEF gives no unmodified character.
        if (event.character != 0) {
          const char16_t unmodified =
              event.unmodified_character ? event.unmodified_character : event.character;
          params["text"] = utf8(std::u16string(1, event.character));
          params["unmodifiedText"] = utf8(std::u16string(1, unmodified));
        }
        break;
      // Any type other than the two downs, KEYEVENT_KEYUP included, is sent as keyUp.
      default:
        params["type"] = "keyUp";
        break;
    }
    return params;
  }

  char16_t unit = event.character;
  if (unit == 0)
    unit = static_cast<char16_t>(event.windows_key_code);
  std::u16string text;
  // A high surrogate is held and produces no event. A second one arriving before its low partner
  // replaces the first.
  if (isHighSurrogate(unit)) {
    pendingHighSurrogate = unit;
    return std::nullopt;
  }
  // A low surrogate with nothing held is dropped, and pendingHighSurrogate stays 0.
  if (isLowSurrogate(unit)) {
    if (!pendingHighSurrogate)
      return std::nullopt;
    text = {pendingHighSurrogate, unit};
  } else {
    text = std::u16string(1, unit);
  }
  // This is cleared after every event that reaches it, so a held high surrogate followed by an
  // ordinary character is discarded and that character goes out alone.
  pendingHighSurrogate = 0;
  const std::string utf8Text = utf8(text);
  // A pair is two code units gathered from two char events, and it becomes one four-byte UTF-8
  // text.
  const bool paired = text.size() == 2;
  const char16_t unmodified = event.unmodified_character;
  params["type"] = "char";
  params["text"] = utf8Text;
  // A pair's unmodified text is its own text, since CEF's unmodified character holds a single
  // unit.
  params["unmodifiedText"] =
      paired || unmodified == 0 ? utf8Text : utf8(std::u16string(1, unmodified));
  // The first unit of a pair is a high surrogate, which printable rejects, hence the separate
  // check. A non-printable single unit takes its named key with no character, so "\r" (0x0D) gives
  // "Enter" and 0x08 gives "Backspace".
  params["key"] = printable(text[0]) || paired ? utf8Text : keyNames(unit, event.modifiers, 0).key;
  return params;
}

}  // namespace cefstandin
