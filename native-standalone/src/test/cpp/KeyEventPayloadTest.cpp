// The "browser_evt-key_" payload: every field lands in its CEF key event field, and a bad payload
// fails with the exception the channel answers for it.
#include "KeyEventPayload.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "MessageChannel.h"

namespace tavrel {
namespace {

// Each case decodes a seven-field payload (type, modifiers, Windows key code, native key code,
// system-key flag, character, unmodified character) and compares every field of the resulting CEF
// event with the row's values, which follow the payload's field order.
TEST(KeyEventPayloadTest, FieldsLandInTheirEventFields) {
  struct Case {
    const char* payload;
    cef_key_event_type_t type;
    uint32_t modifiers;
    int windowsKeyCode;
    int nativeKeyCode;
    int isSystemKey;
    char16_t character;
    char16_t unmodifiedCharacter;
  };
  // Only "t" reads as a true flag, so "true" in the third row gives is_system_key 0. The fourth
  // row shows that a field past the seventh is ignored and that 65535 is the highest character
  // accepted. The second row shows that a negative native key code passes through unchanged.
  const Case cases[] = {
      {"0,0,65,30,f,0,0", KEYEVENT_RAWKEYDOWN, 0, 65, 30, 0, 0, 0},
      {"1,6,13,-28,t,13,13", KEYEVENT_KEYDOWN, 6, 13, -28, 1, 13, 13},
      {"2,4294967295,8,0,true,0,0", KEYEVENT_KEYUP, 4294967295u, 8, 0, 0, 0, 0},
      {"3,2,65,0,f,65535,97,ignored", KEYEVENT_CHAR, 2, 65, 0, 0, 0xFFFF, 97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const CefKeyEvent event = parseKeyEventPayload(c.payload);
    // The size field must hold the size of the C struct. focus_on_editable_field must stay 0,
    // since no payload field sets it.
    EXPECT_EQ(event.size, sizeof(cef_key_event_t));
    EXPECT_EQ(event.type, c.type);
    EXPECT_EQ(event.modifiers, c.modifiers);
    EXPECT_EQ(event.windows_key_code, c.windowsKeyCode);
    EXPECT_EQ(event.native_key_code, c.nativeKeyCode);
    EXPECT_EQ(event.is_system_key, c.isSystemKey);
    EXPECT_EQ(event.character, c.character);
    EXPECT_EQ(event.unmodified_character, c.unmodifiedCharacter);
    EXPECT_EQ(event.focus_on_editable_field, 0);
  }
}

// A bad payload must throw the listed exception type with exactly the listed message. The channel
// treats std::out_of_range and std::invalid_argument differently, so the type matters as much as
// the text.
TEST(KeyEventPayloadTest, BadPayloadsThrowWhatTheChannelAnswers) {
  struct Case {
    const char* payload;
    bool outOfRange;  // a number beyond its type
    const char* message;
  };
  // The empty payload fails on its field count of 0 rather than on reading a number. The type
  // reads as an int and only then is checked against 0-3. Modifiers read as unsigned 32-bit, so
  // "-1" and 4294967296 are both out of range rather than wrapping. Both characters are checked
  // against the code unit range after they read.
  const Case cases[] = {
      {"", false, "key event: expected 7 fields, got 0"},
      {"3,0,65,0,f,65", false, "key event: expected 7 fields, got 6"},
      {"-1,0,65,0,f,65,65", false, "key event: type must be 0-3, got -1"},
      {"4,0,65,0,f,65,65", false, "key event: type must be 0-3, got 4"},
      {"x,0,65,0,f,65,65", false, "invalid stoi argument"},
      {"3,ctrl,65,0,f,65,65", false, "invalid stoul argument"},
      {"3,4294967296,65,0,f,65,65", true, "stoul argument out of range"},
      {"3,-1,65,0,f,65,65", true, "stoul argument out of range"},
      {"3,0,99999999999,0,f,65,65", true, "stoi argument out of range"},
      {"3,0,65,0,f,65536,65", false,
       "key event: character must be a UTF-16 code unit (0-65535), got 65536"},
      {"3,0,65,0,f,65,-1", false,
       "key event: unmodifiedCharacter must be a UTF-16 code unit (0-65535), got -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    try {
      parseKeyEventPayload(c.payload);
      // Reaching this line means the payload parsed, which every row forbids.
      ADD_FAILURE() << "accepted";
    } catch (const std::out_of_range& e) {
      EXPECT_TRUE(c.outOfRange);
      EXPECT_EQ(std::string(e.what()), c.message);
    } catch (const std::invalid_argument& e) {
      EXPECT_FALSE(c.outOfRange);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace tavrel
