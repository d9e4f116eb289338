// CEF key events as DevTools key events: type, text, the DOM code and key names, modifiers and
// location, and surrogate pairs joined into one text.
#include "chromium/KeyMapping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cefstandin {
namespace {

using nlohmann::json;

// Character and unmodified character default to 0, meaning the event carries no character.
CefKeyEvent key(cef_key_event_type_t type,
                int windowsCode,
                uint32_t modifiers = 0,
                char16_t character = 0,
                char16_t unmodified = 0) {
  CefKeyEvent event;
  event.type = type;
  event.windows_key_code = windowsCode;
  event.modifiers = modifiers;
  event.character = character;
  event.unmodified_character = unmodified;
  return event;
}

TEST(KeyMappingTest, EventsBecomeDevToolsKeyEvents) {
  struct Case {
    const char* name;
    CefKeyEvent event;
    json expected;  // the fields checked; a null field must be absent
  };
  const Case cases[] = {
      {"a down", key(KEYEVENT_RAWKEYDOWN, 'A', 0, u'a'),
       {{"type", "rawKeyDown"}, {"code", "KeyA"}, {"key", "a"}, {"windowsVirtualKeyCode", 65},
        {"modifiers", 0}, {"text", nullptr}}},
      {"shift+a down without a character", key(KEYEVENT_RAWKEYDOWN, 'A', EVENTFLAG_SHIFT_DOWN),
       {{"code", "KeyA"}, {"key", "A"}, {"modifiers", 8}}},
      {"ctrl+a down: the letter, not the control character",
       key(KEYEVENT_RAWKEYDOWN, 'A', EVENTFLAG_CONTROL_DOWN, 1),
       {{"code", "KeyA"}, {"key", "a"}, {"modifiers", 2}}},
      {"shift+1 with its character", key(KEYEVENT_KEYUP, '1', EVENTFLAG_SHIFT_DOWN, u'!'),
       {{"type", "keyUp"}, {"code", "Digit1"}, {"key", "!"}}},
      {"key down types its character",
       key(KEYEVENT_KEYDOWN, 0xBA, EVENTFLAG_SHIFT_DOWN, u':', u';'),
       {{"type", "keyDown"}, {"code", "Semicolon"}, {"key", ":"}, {"text", ":"},
        {"unmodifiedText", ";"}}},
      {"Enter", key(KEYEVENT_RAWKEYDOWN, 0x0D), {{"code", "Enter"}, {"key", "Enter"}}},
      {"keypad Enter", key(KEYEVENT_RAWKEYDOWN, 0x0D, EVENTFLAG_IS_KEY_PAD),
       {{"code", "NumpadEnter"}, {"isKeypad", true}, {"location", 3}}},
      {"Backspace", key(KEYEVENT_RAWKEYDOWN, 0x08), {{"code", "Backspace"}, {"key", "Backspace"}}},
      {"Tab", key(KEYEVENT_RAWKEYDOWN, 0x09), {{"code", "Tab"}, {"key", "Tab"}}},
      {"right shift", key(KEYEVENT_RAWKEYDOWN, 0x10, EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_RIGHT),
       {{"code", "ShiftRight"}, {"key", "Shift"}, {"location", 2}}},
      {"left control", key(KEYEVENT_KEYUP, 0x11, EVENTFLAG_IS_LEFT),
       {{"code", "ControlLeft"}, {"key", "Control"}, {"location", 1}}},
      {"alt as a system key, repeating",
       [] {
         // A lambda builds this case because is_system_key and native_key_code are not parameters
         // of key().
         CefKeyEvent e = key(KEYEVENT_RAWKEYDOWN, 0x12, EVENTFLAG_ALT_DOWN | EVENTFLAG_IS_REPEAT);
         e.is_system_key = 1;
         e.native_key_code = 56;
         return e;
       }(),
       {{"code", "AltLeft"}, {"key", "Alt"}, {"modifiers", 1}, {"isSystemKey", true},
        {"autoRepeat", true}, {"nativeVirtualKeyCode", 56}}},
      {"command", key(KEYEVENT_RAWKEYDOWN, 0x5B, EVENTFLAG_COMMAND_DOWN),
       {{"code", "MetaLeft"}, {"key", "Meta"}, {"modifiers", 4}}},
      {"arrow", key(KEYEVENT_RAWKEYDOWN, 0x25), {{"code", "ArrowLeft"}, {"key", "ArrowLeft"}}},
      {"keypad 7", key(KEYEVENT_RAWKEYDOWN, 0x67, EVENTFLAG_IS_KEY_PAD, u'7'),
       {{"code", "Numpad7"}, {"key", "7"}}},
      {"F13", key(KEYEVENT_RAWKEYDOWN, 0x7C), {{"code", "F13"}, {"key", "F13"}}},
      {"space", key(KEYEVENT_RAWKEYDOWN, 0x20), {{"code", "Space"}, {"key", " "}}},
      {"unknown key", key(KEYEVENT_RAWKEYDOWN, 0xFF), {{"code", ""}, {"key", "Unidentified"}}},
      {"char", key(KEYEVENT_CHAR, 'h', 0, u'h'),
       {{"type", "char"}, {"text", "h"}, {"unmodifiedText", "h"}, {"key", "h"}}},
      {"char from the key code alone, as WM_CHAR", key(KEYEVENT_CHAR, 0xE4),
       {{"type", "char"}, {"text", "\xC3\xA4"}}},
      {"Enter's char submits", key(KEYEVENT_CHAR, 0x0D, 0, u'\r'),
       {{"text", "\r"}, {"key", "Enter"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh mapper for each case, so a held surrogate half from one case cannot alter the next.
    KeyEventMapper mapper;
    const std::optional<json> params = mapper.map(c.event);
    ASSERT_TRUE(params.has_value());
    // Only the fields listed are checked; all other output fields may hold anything.
    for (const auto& field : c.expected.items()) {
      if (field.value().is_null())
        EXPECT_FALSE(params->contains(field.key())) << field.key();
      else
        EXPECT_EQ(params->value(field.key(), json()), field.value()) << field.key();
    }
  }
}

TEST(KeyMappingTest, SurrogatePairsGoOutAsOneText) {
  KeyEventMapper mapper;
  // A high surrogate on its own produces no event: the mapper keeps it until its partner arrives.
  EXPECT_FALSE(mapper.map(key(KEYEVENT_CHAR, 0, 0, u'\xD83D')).has_value());
  const std::optional<json> pair = mapper.map(key(KEYEVENT_CHAR, 0, 0, u'\xDE00'));
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ((*pair)["text"], "\xF0\x9F\x98\x80");  // U+1F600
  EXPECT_EQ((*pair)["unmodifiedText"], "\xF0\x9F\x98\x80");

  // Key downs and ups between the halves go out and leave the pair whole.
  EXPECT_FALSE(mapper.map(key(KEYEVENT_CHAR, 0, 0, u'\xD83D')).has_value());
  // Non-char events still map while a high surrogate is held, and they do not drop it.
  EXPECT_TRUE(mapper.map(key(KEYEVENT_KEYUP, 0)).has_value());
  EXPECT_TRUE(mapper.map(key(KEYEVENT_RAWKEYDOWN, 0)).has_value());
  const std::optional<json> split = mapper.map(key(KEYEVENT_CHAR, 0, 0, u'\xDE00'));
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ((*split)["text"], "\xF0\x9F\x98\x80");

  // A lone low surrogate, and a high one that another character interrupts, are dropped; the
  // character that interrupts still goes out.
  EXPECT_FALSE(mapper.map(key(KEYEVENT_CHAR, 0, 0, u'\xDE00')).has_value());
  // This high surrogate is held, then dropped when the plain 'x' below arrives instead of its low
  // half.
  EXPECT_FALSE(mapper.map(key(KEYEVENT_CHAR, 0, 0, u'\xD83D')).has_value());
  const std::optional<json> plain = mapper.map(key(KEYEVENT_CHAR, 'x', 0, u'x'));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ((*plain)["text"], "x");
}

}  // namespace
}  // namespace cefstandin
