// Text a page chooses (its title, its address, a dialog's message, a load error's text) is as long
// as the page likes. Everything that writes such text into a log line or hands it to a host as an
// event caps it here first, so a hostile page can neither flood the log nor send the host lines of
// megabytes.
#ifndef TAVREL_NATIVE_SHARED_PAGETEXT_H_
#define TAVREL_NATIVE_SHARED_PAGETEXT_H_

#include <cstddef>
#include <string>

#include "include/internal/cef_string.h"

namespace tavrel {

// Most bytes of page text in one log line, before the cut marker.
constexpr size_t kLoggedPageTextBytes = 300;
// Most UTF-8 bytes of page text in one event (a title, an address, a load error's text or URL).
constexpr size_t kPageTextEventBytes = 64 * 1024;

// The longest prefix of `utf8` of at most `maxBytes` bytes that ends at a character boundary (never
// inside a multi-byte sequence). Pure.
std::string cutAtCharacter(const std::string& utf8, size_t maxBytes);

// For a log line: `text` (UTF-8) whole when it has at most kLoggedPageTextBytes bytes, else its
// first characters up to that many bytes followed by "... (cut, <n> bytes)" with its full length.
std::string pageTextForLog(const std::string& utf8);
std::string pageTextForLog(const CefString& text);

// For an event: `text` cut to at most kPageTextEventBytes of UTF-8 at a character boundary. No
// marker is added: the text is data the host shows or stores, and a marker would read as part of
// it.
CefString pageTextForEvent(const CefString& text);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_PAGETEXT_H_
