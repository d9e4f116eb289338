/*
 * Turns the comma-separated payloads of the mouse-click, mouse-move and mouse-wheel commands into
 * their structs. Each parser splits on ",", requires the fixed leading fields with requireFields
 * and reads them from the last required field back to x. Only then does it read the optional
 * trailing fields, which otherwise keep the struct's defaults. Fields past the last known one are
 * not read. The split, count and number helpers come from MessageChannel.h.
 */
#include "MousePayload.h"

#include <stdexcept>
#include <vector>

#include "MessageChannel.h"

namespace tavrel {

namespace {

// Accepts only values from MBT_LEFT to MBT_RIGHT before the cast; for example "3" or "-1" throws,
// so no out-of-range value ever becomes a cef_mouse_button_type_t.
cef_mouse_button_type_t parseButton(const std::string& text) {
  const int value = parseInt(text);
  if (value < MBT_LEFT || value > MBT_RIGHT)
    throw std::invalid_argument("mouse button must be 0, 1 or 2: " + text);
  return static_cast<cef_mouse_button_type_t>(value);
}

}  // namespace

MouseClickPayload parseMouseClickPayload(const std::string& payload) {
  const std::vector<std::string> fields = splitString(payload, ',');
  requireFields(fields, 4, "mouse click");
  MouseClickPayload click;
  // The required fields are read from clickCount back to x, so when several are bad, the error
  // names the later field.
  click.clickCount = parseInt(fields[3]);
  click.mouseUp = parseFlag(fields[2]);
  click.y = parseInt(fields[1]);
  click.x = parseInt(fields[0]);
  // Example: "5,6,t,2,2" gives a right-button release with clickCount 2 and modifiers 0;
  // "5,6,t,2,2,4,9" also sets modifiers to 4 and ignores the 9.
  if (fields.size() > 4)
    click.button = parseButton(fields[4]);
  if (fields.size() > 5)
    click.modifiers = parseUInt32(fields[5]);
  return click;
}

MouseMovePayload parseMouseMovePayload(const std::string& payload) {
  const std::vector<std::string> fields = splitString(payload, ',');
  requireFields(fields, 3, "mouse move");
  MouseMovePayload move;
  move.mouseLeave = parseFlag(fields[2]);
  move.y = parseInt(fields[1]);
  move.x = parseInt(fields[0]);
  // "3,4,f,8" sets modifiers to 8; without a fourth field they stay 0.
  if (fields.size() > 3)
    move.modifiers = parseUInt32(fields[3]);
  return move;
}

MouseWheelPayload parseMouseWheelPayload(const std::string& payload) {
  const std::vector<std::string> fields = splitString(payload, ',');
  requireFields(fields, 4, "mouse wheel");
  MouseWheelPayload wheel;
  wheel.deltaY = parseInt(fields[3]);
  wheel.deltaX = parseInt(fields[2]);
  wheel.y = parseInt(fields[1]);
  wheel.x = parseInt(fields[0]);
  // Only a fifth field sets modifiers; deltaX and deltaY take the sign the host sent.
  if (fields.size() > 4)
    wheel.modifiers = parseUInt32(fields[4]);
  return wheel;
}

}  // namespace tavrel
