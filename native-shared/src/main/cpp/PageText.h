// Text a page chooses (its title, its address, a dialog's message, a load error's text) is as long
// as the page likes. Everything that writes such text into a log line or hands it to a host as an
// event caps it here first, so a hostile page can neither flood the log nor send the host lines of
// megabytes.
#ifndef TAVREL_NATIVE_SHARED_PAGETEXT_H_
#define TAVREL_NATIVE_SHARED_PAGETEXT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "include/internal/cef_string.h"

namespace tavrel {

// Most bytes of page text in one log line, before the cut marker.
constexpr size_t kLoggedPageTextBytes = 300;
// Most UTF-8 bytes of page text in one event (a title, an address, a load error's text or URL, a
// tooltip, a menu's selection, a popup's URL, a file chooser's accept list), before the cut marker.
constexpr size_t kPageTextEventBytes = 64 * 1024;

// The longest prefix of `utf8` of at most `maxBytes` bytes that ends at a character boundary (never
// inside a multi-byte sequence). Pure.
std::string cutAtCharacter(const std::string& utf8, size_t maxBytes);

// For a log line: `text` (UTF-8) whole when it has at most kLoggedPageTextBytes bytes, else its
// first characters up to that many bytes followed by "... (cut, <n> bytes)" with its full length.
std::string pageTextForLog(const std::string& utf8);
std::string pageTextForLog(const CefString& text);

// For an event: `text` whole when it has at most kPageTextEventBytes bytes of UTF-8, else its first
// characters up to that many bytes followed by "... (cut, <n> bytes)" with its full length, the
// same marker as in the log. Every piece of page text handed to a host passes through here.
CefString pageTextForEvent(const CefString& text);
// For a list of page texts (a file chooser's accept filters): each entry as pageTextForEvent, and
// the entries kept while together they fit kPageTextEventBytes; the one that does not fit is cut
// and marked ("... (cut, <n> bytes)" with the whole list's length) and the rest are left out.
std::vector<CefString> pageTextsForEvent(const std::vector<CefString>& texts);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_PAGETEXT_H_
