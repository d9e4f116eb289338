/*
 * Reads one key-event payload into a CefKeyEvent, checking the type and both characters before
 * returning.
 */
#include "KeyEventPayload.h"

#include <stdexcept>
#include <vector>

#include "MessageChannel.h"

namespace tavrel {

namespace {

// Rejects anything outside 16 bits, such as "65536" or "-1", with a message that names the field.
char16_t parseCodeUnit(const std::string& text, const char* what) {
  const int value = parseInt(text);
  if (value < 0 || value > 0xFFFF) {
    throw std::invalid_argument(std::string("key event: ") + what +
                                " must be a UTF-16 code unit (0-65535), got " +
                                std::to_string(value));
  }
  return static_cast<char16_t>(value);
}

}  // namespace

CefKeyEvent parseKeyEventPayload(const std::string& payload) {
  const std::vector<std::string> fields = splitString(payload, ',');
  requireFields(fields, 7, "key event");
  const int type = parseInt(fields[0]);
  // The check relies on the four key event types being the contiguous values 0 to 3.
  if (type < KEYEVENT_RAWKEYDOWN || type > KEYEVENT_CHAR)
    throw std::invalid_argument("key event: type must be 0-3, got " + std::to_string(type));

  CefKeyEvent event;
  event.type = static_cast<cef_key_event_type_t>(type);
  event.modifiers = parseUInt32(fields[1]);
  event.windows_key_code = parseInt(fields[2]);
  event.native_key_code = parseInt(fields[3]);
  // Lenient: any text other than "t" reads as false, with no error.
  event.is_system_key = parseFlag(fields[4]) ? 1 : 0;
  event.character = parseCodeUnit(fields[5], "character");
  event.unmodified_character = parseCodeUnit(fields[6], "unmodifiedCharacter");
  return event;
}

}  // namespace tavrel
