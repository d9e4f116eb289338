/*
 * Converts CEF mouse events and flags into DevTools Input.dispatchMouseEvent parameters. The
 * helpers share the bits 1, 2 and 4 for left, right and middle, so the buttons held according to
 * the flags and the event's own button combine in one mask.
 */
#include "chromium/InputMapping.h"

namespace cefstandin {

namespace {

using nlohmann::json;

int buttonBit(cef_mouse_button_type_t button) {
  switch (button) {
    case MBT_LEFT:
      return 1;
    case MBT_RIGHT:
      return 2;
    case MBT_MIDDLE:
      return 4;
  }
  // Any other button value contributes no bit.
  return 0;
}

// The buttons held during the event, read from the flags.
int pressedButtons(uint32_t flags) {
  return ((flags & EVENTFLAG_LEFT_MOUSE_BUTTON) ? 1 : 0) |
         ((flags & EVENTFLAG_RIGHT_MOUSE_BUTTON) ? 2 : 0) |
         ((flags & EVENTFLAG_MIDDLE_MOUSE_BUTTON) ? 4 : 0);
}

const char* buttonName(cef_mouse_button_type_t button) {
  switch (button) {
    case MBT_LEFT:
      return "left";
    case MBT_RIGHT:
      return "right";
    case MBT_MIDDLE:
      return "middle";
  }
  return "none";
}

// With several buttons held, a move reports the first of left, right and middle as its button.
const char* firstButtonName(int buttons) {
  if (buttons & 1)
    return "left";
  if (buttons & 2)
    return "right";
  if (buttons & 4)
    return "middle";
  return "none";
}

}  // namespace

// For example, Ctrl and Shift held give 2|8 = 10.
int devToolsModifiers(uint32_t flags) {
  int modifiers = 0;
  if (flags & EVENTFLAG_ALT_DOWN)
    modifiers |= 1;
  if (flags & EVENTFLAG_CONTROL_DOWN)
    modifiers |= 2;
  if (flags & EVENTFLAG_COMMAND_DOWN)
    modifiers |= 4;
  if (flags & EVENTFLAG_SHIFT_DOWN)
    modifiers |= 8;
  return modifiers;
}

json mouseMoveParams(int x, int y, uint32_t modifiers, bool mouseLeave) {
  int buttons = pressedButtons(modifiers);
  if (mouseLeave) {
    // The protocol has no leave event: a move outside the view leaves every element.
    x = -1;
    y = -1;
  }
  return {{"type", "mouseMoved"},
          {"x", x},
          {"y", y},
          {"modifiers", devToolsModifiers(modifiers)},
          {"button", firstButtonName(buttons)},
          {"buttons", buttons}};
}

json mouseClickParams(int x,
                      int y,
                      uint32_t modifiers,
                      cef_mouse_button_type_t button,
                      bool mouseUp,
                      int clickCount) {
  int buttons = pressedButtons(modifiers);
  // Sets or clears the event's own button whatever the flags say: pressing left with right held
  // gives 2|1 = 3, and releasing it gives 2.
  if (mouseUp)
    buttons &= ~buttonBit(button);
  else
    buttons |= buttonBit(button);
  return {{"type", mouseUp ? "mouseReleased" : "mousePressed"},
          {"x", x},
          {"y", y},
          {"modifiers", devToolsModifiers(modifiers)},
          {"button", buttonName(button)},
          {"buttons", buttons},
          {"clickCount", clickCount}};
}

// For example, a CEF deltaY of 120 becomes -120.
json mouseWheelParams(int x, int y, uint32_t modifiers, int deltaX, int deltaY) {
  // CEF's wheel deltas are positive towards the top and the left, the protocol's towards the
  // bottom and the right.
  return {{"type", "mouseWheel"},
          {"x", x},
          {"y", y},
          {"modifiers", devToolsModifiers(modifiers)},
          {"deltaX", -deltaX},
          {"deltaY", -deltaY}};
}

}  // namespace cefstandin
