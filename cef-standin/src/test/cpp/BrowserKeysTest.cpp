// Keys and focus on the synthetic engine: every key event in the data row, and the text field the
// keys edit while the view has the focus.
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "engine/SyntheticEngine.h"
#include "include/cef_browser.h"

namespace cefstandin {
namespace {

using namespace synthetic;
using namespace browsertest;

// Sets character and unmodified_character to the same value and leaves the modifiers and native
// code at their defaults.
CefKeyEvent keyEvent(cef_key_event_type_t type, int windowsCode, char16_t character = 0) {
  CefKeyEvent event;
  event.type = type;
  event.windows_key_code = windowsCode;
  event.character = character;
  event.unmodified_character = character;
  return event;
}

TEST_F(BrowserTest, KeysEditTheFocusedTextFieldAsThePatternSays) {
  CefRefPtr<RecordingClient> client = openBrowser("https://example.test/keys");
  CefRefPtr<RecordingRenderHandler> render = client->render;
  CefRefPtr<CefBrowserHost> host = client->browser->GetHost();
  // UTF-16LE bytes, so the expected hash does not depend on the code under test.
  auto hashOf = [](const std::string& utf16le) { return encodeValue(fnv1a32(utf16le)); };

  struct Step {
    const char* name;
    std::function<void()> run;
    int focused;
    int textLength;
    std::string textUtf16le;
    int submits;
  };
  // The steps run in order on one field, so each expected state builds on the one before.
  const Step steps[] = {
      {"a char without focus is only counted",
       [&] { host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, 'x', u'x')); }, 0, 0, "", 0},
      {"focus", [&] { host->SetFocus(true); }, 1, 0, "", 0},
      {"chars append",
       [&] {
         // Each accepted char event appends one code unit, giving 4 after these four events.
         host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, 'h', u'h'));
         host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, 0xE4, u'\u00E4'));
         host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, 0, u'\xD83D'));  // a surrogate pair, unit by
         host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, 0, u'\xDE00'));  // unit
       },
       1, 4, std::string("h\0\xE4\0\x3D\xD8\x00\xDE", 8), 0},
      {"control characters, DEL and key downs without text append nothing",
       [&] {
         host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, 1, 1));    // Ctrl+A
         host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, 13, 13));  // Enter's char
         // DEL is dropped like the control characters above.
         host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, 127, 127));
         // A raw key down never types, even with a character. A KEYDOWN does type, as the last
         // step shows.
         host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, 'A', u'a'));
       },
       1, 4, std::string("h\0\xE4\0\x3D\xD8\x00\xDE", 8), 0},
      {"Backspace down removes one code unit, its key up nothing",
       [&] {
         // The two downs remove the last two code units, the halves of the surrogate pair, so the
         // length goes from 4 to 2.
         host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, 8));
         host->SendKeyEvent(keyEvent(KEYEVENT_KEYUP, 8));
         host->SendKeyEvent(keyEvent(KEYEVENT_KEYDOWN, 8));
       },
       1, 2, std::string("h\0\xE4\0", 4), 0},
      {"Enter down submits and keeps the text",
       [&] {
         // The down and up together give one submit, and the text stays.
         host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, 13));
         host->SendKeyEvent(keyEvent(KEYEVENT_KEYUP, 13));
       },
       1, 2, std::string("h\0\xE4\0", 4), 1},
      {"without focus nothing edits",
       [&] {
         // With the focus off, all three events are counted but change neither the field nor the
         // submits.
         host->SetFocus(false);
         host->SendKeyEvent(keyEvent(KEYEVENT_CHAR, 'y', u'y'));
         host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, 8));
         host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, 13));
       },
       0, 2, std::string("h\0\xE4\0", 4), 1},
      {"a load empties the field",
       [&] {
         host->SetFocus(true);
         // Loading a new URL empties the field; the focus and the submit count stay.
         client->browser->GetMainFrame()->LoadURL("https://example.test/next");
       },
       1, 0, "", 1},
      {"Backspace in an empty field",
       [&] { host->SendKeyEvent(keyEvent(KEYEVENT_RAWKEYDOWN, 8)); }, 1, 0, "", 1},
      {"a key down types its character",
       [&] { host->SendKeyEvent(keyEvent(KEYEVENT_KEYDOWN, 'Z', u'z')); }, 1, 1,
       std::string("z\0", 2), 1},
  };
  // Each step must produce a paint before its slots are read.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int paints = render->paints;
    step.run();
    ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    EXPECT_EQ(render->slot(kSlotFocused), encodeValue(step.focused));
    EXPECT_EQ(render->slot(kSlotTextLength), encodeValue(step.textLength));
    EXPECT_EQ(render->slot(kSlotTextHash), hashOf(step.textUtf16le));
    EXPECT_EQ(render->slot(kSlotSubmits), encodeValue(step.submits));
  }
  // Every key event sent above counts, with or without focus: 1+4+4+3+2+3+1+1 = 19.
  EXPECT_EQ(render->slot(kSlotKeyEvents), encodeValue(19));

  // Every field of the last event shows.
  CefKeyEvent event;
  event.type = KEYEVENT_KEYDOWN;
  event.modifiers = EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_REPEAT;
  event.windows_key_code = 0x41;
  event.native_key_code = 0x1E;
  event.is_system_key = 1;
  // Sent as is; the character slot must show 0xFFFF unchanged.
  event.character = u'\xFFFF';
  event.unmodified_character = u'a';
  const int paints = render->paints;
  host->SendKeyEvent(event);
  event.windows_key_code = 0;  // the runtime copied the event when it was sent
  ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
  EXPECT_EQ(render->slot(kSlotKeyEvents), encodeValue(20));
  EXPECT_EQ(render->slot(kSlotLastKeyType), encodeValue(KEYEVENT_KEYDOWN));
  EXPECT_EQ(render->slot(kSlotLastKeyModifiers), encodeValue(EVENTFLAG_SHIFT_DOWN |
                                                             EVENTFLAG_CONTROL_DOWN |
                                                             EVENTFLAG_IS_REPEAT));
  EXPECT_EQ(render->slot(kSlotLastKeyWindowsCode), encodeValue(0x41));
  EXPECT_EQ(render->slot(kSlotLastKeyNativeCode), encodeValue(0x1E));
  EXPECT_EQ(render->slot(kSlotLastKeyIsSystem), encodeValue(1));
  EXPECT_EQ(render->slot(kSlotLastKeyCharacter), encodeValue(0xFFFF));
  EXPECT_EQ(render->slot(kSlotLastKeyUnmodifiedCharacter), encodeValue('a'));
}

}  // namespace
}  // namespace cefstandin
