// CEF input events as DevTools Input.* command parameters. Pure functions; safe from any thread.
#ifndef TAVREL_STANDIN_CHROMIUM_INPUTMAPPING_H_
#define TAVREL_STANDIN_CHROMIUM_INPUTMAPPING_H_

#include <cstdint>

#include <nlohmann/json.hpp>

#include "include/internal/cef_types.h"

namespace cefstandin {

// The protocol's modifier bits (Alt 1, Ctrl 2, Meta 4, Shift 8) of CEF event flags.
int devToolsModifiers(uint32_t flags);

// Input.dispatchMouseEvent parameters. `modifiers` are CEF event flags, which also carry the
// mouse buttons held down.
nlohmann::json mouseMoveParams(int x, int y, uint32_t modifiers, bool mouseLeave);
nlohmann::json mouseClickParams(int x,
                                int y,
                                uint32_t modifiers,
                                cef_mouse_button_type_t button,
                                bool mouseUp,
                                int clickCount);
nlohmann::json mouseWheelParams(int x, int y, uint32_t modifiers, int deltaX, int deltaY);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_INPUTMAPPING_H_
