// What no DevTools event reports (the cursor) or reports too late (a title set after the commit):
// a small script in an isolated world of every document watches the computed cursor under the
// pointer and the document's title, and calls a binding when one changes; the CSS cursor it names
// is mapped to CEF's cursor types here. Pure data and functions; any thread.
#ifndef TAVREL_STANDIN_CHROMIUM_PAGEREPORTER_H_
#define TAVREL_STANDIN_CHROMIUM_PAGEREPORTER_H_

#include <string>

#include "include/internal/cef_types.h"

namespace cefstandin {

// The isolated world the script runs in (hidden from the page's own scripts) and the bindings it
// calls (Runtime.bindingCalled) with the CSS cursor keyword and with the title.
extern const char kReporterWorld[];
extern const char kCursorBinding[];
extern const char kTitleBinding[];

// The script added to every new document (Page.addScriptToEvaluateOnNewDocument in
// kReporterWorld). On pointer moves (real input only: events the page dispatches itself, which
// are not trusted, are ignored) it reads the computed cursor of the element under the pointer;
// "auto" is resolved as browsers do for the common cases: a link is "pointer", an editable field
// "text", anything else "default". From DOMContentLoaded on it watches the title. It reports only
// changes.
const std::string& pageReporterScript();

// CEF's cursor type for a CSS cursor value: the last keyword of the list (after any url(...)
// images), case-insensitive, surrounding space ignored; CT_POINTER for "auto", "default" and
// anything unknown.
cef_cursor_type_t cursorTypeForCss(const std::string& css);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_PAGEREPORTER_H_
