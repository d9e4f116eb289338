// CEF key events as DevTools Input.dispatchKeyEvent parameters, with the DOM `code` and `key`
// names a page sees. Pure apart from KeyEventMapper's one code unit of state.
#ifndef TAVREL_STANDIN_CHROMIUM_KEYMAPPING_H_
#define TAVREL_STANDIN_CHROMIUM_KEYMAPPING_H_

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "include/internal/cef_types_wrappers.h"

namespace cefstandin {

// The DOM names of a key: `code` names the physical key ("KeyA", "Enter", "ShiftLeft"; empty when
// unknown), `key` what it means ("a", "A", "Enter", "Shift"; "Unidentified" when unknown).
struct KeyNames {
  std::string code;
  std::string key;
};

// The names of the key with Windows virtual key code `windowsKeyCode`. `character` (the code unit
// the key types, 0 for none) decides a printable key's `key`; without a printable one, letters
// follow Shift. `modifiers` are CEF event flags (IS_RIGHT and IS_KEY_PAD pick the key's place).
KeyNames keyNames(int windowsKeyCode, uint32_t modifiers, char16_t character);

// Maps the key events of one page in order. Not thread-safe: one page's UI thread uses it.
//
//   KEYEVENT_RAWKEYDOWN -> "rawKeyDown": the key without text (Backspace, Tab, Ctrl+A act here);
//   KEYEVENT_KEYDOWN    -> "keyDown": with the event's character as text, which the page types;
//   KEYEVENT_KEYUP      -> "keyUp";
//   KEYEVENT_CHAR       -> "char": the character as text ("\r" submits a form). Without a
//                          character, windows_key_code is the character, as Windows' WM_CHAR has
//                          it. A high surrogate waits for the low one, so the pair goes out as
//                          one text (key downs and ups in between go out meanwhile); a surrogate
//                          without its partner is dropped.
class KeyEventMapper {
 public:
  // The parameters for `event`, or nothing when it has to wait for the next event or is dropped.
  std::optional<nlohmann::json> map(const CefKeyEvent& event);

 private:
  char16_t pendingHighSurrogate = 0;
};

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_KEYMAPPING_H_
