// The payloads of the mouse commands ("browser_evt-mouseclick_", "browser_evt-mousemove_",
// "browser_evt-mousewheel_"): the original fields, then optional trailing ones, so a payload
// written for the original commands means what it always meant.
#ifndef TAVREL_NATIVE_STANDALONE_MOUSEPAYLOAD_H_
#define TAVREL_NATIVE_STANDALONE_MOUSEPAYLOAD_H_

#include <cstdint>
#include <string>

#include "include/internal/cef_types.h"

namespace tavrel {

// `x,y,mouseUp,clickCount[,button[,modifiers]]`: button 0 left, 1 middle, 2 right
// (cef_mouse_button_type_t, left when absent), modifiers CEF's event flags as an unsigned decimal
// (0 when absent).
struct MouseClickPayload {
  int x = 0;
  int y = 0;
  bool mouseUp = false;
  int clickCount = 0;
  cef_mouse_button_type_t button = MBT_LEFT;
  uint32_t modifiers = 0;
};

// `x,y,mouseLeave[,modifiers]`.
struct MouseMovePayload {
  int x = 0;
  int y = 0;
  bool mouseLeave = false;
  uint32_t modifiers = 0;
};

// `x,y,deltaX,deltaY[,modifiers]`.
struct MouseWheelPayload {
  int x = 0;
  int y = 0;
  int deltaX = 0;
  int deltaY = 0;
  uint32_t modifiers = 0;
};

// Pure functions. Every field is read before anything is returned; the original fields in the
// order the original commands read them, then the trailing ones; further fields are ignored, as
// they always were. They throw std::invalid_argument for too few fields, a field that is not a
// number or a button outside 0-2, and the channel's out-of-range error for a number beyond its
// type.
MouseClickPayload parseMouseClickPayload(const std::string& payload);
MouseMovePayload parseMouseMovePayload(const std::string& payload);
MouseWheelPayload parseMouseWheelPayload(const std::string& payload);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_MOUSEPAYLOAD_H_
