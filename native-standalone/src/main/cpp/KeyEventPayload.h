// The payload of the "browser_evt-key_" command: one CEF key event as text.
#ifndef TAVREL_NATIVE_STANDALONE_KEYEVENTPAYLOAD_H_
#define TAVREL_NATIVE_STANDALONE_KEYEVENTPAYLOAD_H_

#include <string>

#include "include/internal/cef_types_wrappers.h"

namespace tavrel {

// Reads `type,modifiers,windowsKeyCode,nativeKeyCode,isSystemKey,character,unmodifiedCharacter`:
// `type` 0-3 (cef_key_event_type_t), `modifiers` CEF event flags as an unsigned 32-bit number, the
// key codes integers, `isSystemKey` a flag ("t" is true), the characters UTF-16 code units as
// decimal numbers 0-65535. Further fields are ignored. Pure function.
//
// Throws before returning anything: std::invalid_argument for too few fields, a field that is not
// a number, a type outside 0-3 or a character outside 0-65535 (the channel answers these with their
// message); std::out_of_range for a number beyond its type ("stoi argument out of range", "stoul
// argument out of range"), which the channel answers like an unknown command, as for the mouse
// commands.
CefKeyEvent parseKeyEventPayload(const std::string& payload);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_KEYEVENTPAYLOAD_H_
